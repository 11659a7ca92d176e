#pragma once
#include <filesystem>

class TestService;

// The routes of the local test service as the zelmora_test_service program serves them: every
// file below root (when root is not empty) at its path below "/". Pages of the service that are
// computed rather than stored are added here, so the program and tests that want the whole
// service share one list.
void registerServiceRoutes(TestService& service, const std::filesystem::path& root);
