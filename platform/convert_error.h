#pragma once
#include <stdexcept>

// A text that is not the number or the date and time it should be. Its message names the text.
struct ConvertError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
