// Helpers of the POSIX locale tests: environment variables set for one test,
// folders and copies of the fixture libraries.
#pragma once

#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

// Sets or clears environment variables and puts them back as they were.
class ScopedEnvironment {
public:
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, const std::string& value)
    {
        Save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void Clear(const std::string& name)
    {
        Save(name);
        ::unsetenv(name.c_str());
    }

private:
    void Save(const std::string& name)
    {
        if (m_saved.count(name))
            return;
        const char* psz = std::getenv(name.c_str());
        m_saved[name] = psz ? std::optional<std::string>(psz) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> m_saved;
};

inline void MakeFolder(const std::string& path)
{
    std::filesystem::create_directories(path);
}

// A copy that keeps the original's permissions (a program stays runnable).
inline void CopyFileTo(const std::string& from, const std::string& to)
{
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

inline std::string ReadText(const std::string& path)
{
    const Bytes bytes = FileExistsUtf8(path) ? ReadWholeFile(path) : Bytes();
    return std::string(bytes.begin(), bytes.end());
}
