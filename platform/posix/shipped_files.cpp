// The program's data directory, found from the running program's own path.
#include "platform/shipped_files.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string shipped_data_file(const std::string &name)
{
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    // The data directory is named after the program, so the test programs beside build/winorx
    // do not take winorx's data for theirs.
    const fs::path bin = program.parent_path(), own = program.filename();
    for (const fs::path &data : {bin / ".." / "share" / own, bin / "share" / own}) {
        fs::path file = data / name;
        if (fs::is_regular_file(file, ec))
            return file.lexically_normal().string();
    }
    return {};
}
