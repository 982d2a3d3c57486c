#pragma once
// The bytes a writer of the formats library puts in a file: the writer fills
// a core::OutputFile in a folder of the test's own, which is then put in
// place and read back.

#include "core/output_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace formats_test {

// A folder under the system's temporary folder, removed with its files.
class TempFolder {
  public:
    TempFolder() {
        std::string name =
            (std::filesystem::temp_directory_path() / "formats_test.XXXXXX").string();
        if (::mkdtemp(name.data())) path_ = name;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// What `write` puts into a file named `name` (its extension may choose the
// format); the test fails where the writer reports an error or the file
// cannot be put in place.
inline std::string written(const std::string& name,
                           const std::function<std::string(core::OutputFile&)>& write) {
    TempFolder folder;
    EXPECT_FALSE(folder.path().empty()) << "no temporary folder";
    const std::string path = folder.path() + "/" + name;
    {
        core::OutputFile out(path);
        EXPECT_EQ(write(out), "");
        EXPECT_TRUE(out.commit()) << out.error();
        EXPECT_TRUE(out.publish()) << out.error();
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace formats_test
