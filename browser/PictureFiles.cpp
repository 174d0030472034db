#include "browser/PictureFiles.h"

namespace kv {

PictureFileResult DeletePictureFile(const std::string&, const std::string&) { return PictureFileResult::Failed; }
PictureFileResult MovePictureFile(const std::string&, const std::string&, const std::string&)
{
    return PictureFileResult::Failed;
}
PictureFileResult CopyPictureFile(const std::string&, const std::string&) { return PictureFileResult::Failed; }
void RemoveEmptyPictureFolder(const std::string&, const std::string&) {}
std::string PictureFileName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace kv
