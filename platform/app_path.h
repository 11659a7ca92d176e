#pragma once
#include <string>

// The folder of the running executable, ending in "/".
std::string AppPath();
