/*
 * Builds and queries the table of which built-in operations a page may call.
 * build_permission_table gives every operation in BuiltinOperations::granted one local-origin
 * grant for the windows "main" and "manual", and leaves the refusal map empty. operation_allowed
 * needs a matching grant and no matching refusal.
 */
#include "config/permission_table.hpp"

#include <algorithm>

namespace velquor {

namespace {

// A grant matches on origin and on an exact window label; its webviews list is not consulted.
bool grant_matches(const OperationGrant& grant, std::string_view window_label, PageOrigin origin) {
    return grant.origin == origin &&
           std::ranges::find(grant.windows, window_label) != grant.windows.end();
}

// An operation with no entry in the map matches nothing.
bool any_matches(const std::map<std::string, std::vector<OperationGrant>, std::less<>>& grants,
                 std::string_view operation, std::string_view window_label, PageOrigin origin) {
    const auto found = grants.find(operation);
    return found != grants.end() &&
           std::ranges::any_of(found->second, [&](const OperationGrant& grant) {
               return grant_matches(grant, window_label, origin);
           });
}

} // namespace

PermissionTable build_permission_table() {
    PermissionTable table;
    // Withheld operations get no entry at all, so an operation such as window.close or
    // window.set_size is refused for every window.
    for (std::string_view operation : BuiltinOperations::granted) {
        table.allowed[std::string(operation)].push_back(
            OperationGrant{PageOrigin::local, {"main", "manual"}, {}});
    }
    return table;
}

bool operation_allowed(const PermissionTable& table, std::string_view operation,
                       std::string_view window_label, PageOrigin origin) {
    // A refusal outweighs any grant: if denied holds a matching entry, the answer is false however
    // many grants match.
    return any_matches(table.allowed, operation, window_label, origin) &&
           !any_matches(table.denied, operation, window_label, origin);
}

} // namespace velquor
