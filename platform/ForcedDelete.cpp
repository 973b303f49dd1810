/*
 * Deletes a path, first making a read-only regular file writable.
 */
#include "platform/ForcedDelete.h"

#include <sys/stat.h>
#include <unistd.h>

void DeleteByForce(const std::string& path)
{
    struct stat status { };
    if (lstat(path.c_str(), &status) != 0)
        return;
    // chmod follows links, so anything but a regular file skips it.
    if (S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0)
        chmod(path.c_str(), (status.st_mode & 07777) | S_IWUSR);
    unlink(path.c_str());
}
