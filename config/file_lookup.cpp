// Finding a configuration file whose name was written in another case (ORX.GLB as orx.glb).
#include <filesystem>
#include <system_error>

#include "config/load.h"
#include "config/text_values.h"

namespace fs = std::filesystem;

// Returns an empty or existing path unchanged; otherwise scans its directory and returns the first
// name equal but for case, so directory order decides between several. A directory that cannot be
// read gives an empty result.
std::string find_file_ignoring_case(const std::string &path)
{
    std::error_code ec;
    if (path.empty() || fs::exists(path, ec))
        return path;
    const fs::path wanted(path);
    // A bare name is looked up in "." but returned without that prefix.
    const fs::path dir = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
    const std::string name = wanted.filename().string();
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (equals_ignoring_case(it->path().filename().string(), name))
            return (wanted.has_parent_path() ? dir / it->path().filename() : it->path().filename()).string();
    }
    return {};
}
