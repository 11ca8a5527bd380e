/*
 * Gives each test a private folder under the system's temporary folder. The constructor picks a
 * random name and claims it, File and Write build paths and files inside it, Read loads any file
 * back as bytes, and the destructor removes the folder with everything in it. Copying is deleted
 * so that only one object ever removes a given folder.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace tagtest {

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::random_device rd;
        // create_directory returns false when the name already exists, so a clash just moves on to
        // another random name; after 100 clashes the constructor throws.
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate = std::filesystem::temp_directory_path() / ("tandrel-id3-" + std::to_string(rd()));
            if (std::filesystem::create_directory(candidate)) {
                FPath = candidate;
                return;
            }
        }
        throw std::runtime_error("no temporary folder");
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(FPath, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& Name) const { return (FPath / Name).string(); }

    std::string Write(const std::string& Name, const std::vector<uint8_t>& Content) const
    {
        const std::string path = File(Name);
        // An ofstream opened this way truncates, so writing the same Name twice leaves only the
        // second Content.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(Content.data()), static_cast<std::streamsize>(Content.size()));
        return path;
    }

    static std::vector<uint8_t> Read(const std::string& Path)
    {
        std::ifstream in(Path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

}  // namespace tagtest
