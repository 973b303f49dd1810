#pragma once
// Deleting a file the way one deletes a read-only file by force: made writable for its owner
// first. A link is removed itself; what it points to is left alone. Failures are ignored.

#include <string>

void DeleteByForce(const std::string& path);
