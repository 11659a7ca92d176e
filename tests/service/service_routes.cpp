/*
 * Mounts the folder root at "/" on the service when root is given, and otherwise registers
 * nothing.
 */
#include "service_routes.h"

#include "test_service.h"

void registerServiceRoutes(TestService& service, const std::filesystem::path& root)
{
    if (!root.empty())
        service.setFolder("/", root);
}
