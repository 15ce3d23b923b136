#pragma once

// Writes a finished output at a temporary URL the way the engine's writers do: exclusive creation,
// every byte written, and on failure the file removed and the failure thrown as cannotWrite.

#include "platform/FileCalls.h"
#include "platform/FileIO.h"
#include "base/CorvalenError.h"

#include <filesystem>
#include <string_view>
#include <unistd.h>

namespace Corvalen::TestSupport {

inline void writeTemporaryOutput(const FileCalls::FilePlace& temp, std::string_view bytes) {
    FileIO::UniqueFd fd;
    if (int error = FileCalls::createExclusive(temp, 0666, fd))
        throw CorvalenError::cannotWrite("\"" + FileIO::displayName(temp.path.parent_path()) + "\" refused a new file because " +
                                         CorvalenError::reasonForErrno(error));
    int error = FileIO::writeFully(fd.get(), bytes.data(), bytes.size());
    if (error == 0 && ::close(fd.release()) != 0) error = errno;
    if (error != 0) {
        fd.reset();
        ::unlinkat(temp.folder, temp.relative().c_str(), 0);
        throw CorvalenError::cannotWrite(CorvalenError::reasonForErrno(error));
    }
}

} // namespace Corvalen::TestSupport
