#pragma once
// The registry calls of the options dialog. The current user's Run key is the desktop's autostart
// folder: each value is an entry <value name>.desktop there that starts the value's data (the
// program's path). Every other key lives in a small INI store in the configuration folder.
#include "platform/core/inifiles.h"
#include "platform/core/object.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace vcl {

using HKEY = uintptr_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
constexpr HKEY HKEY_USERS = 0x80000003;

class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TRegistry : public TObject {
public:
    TRegistry();
    ~TRegistry() override;

    HKEY RootKey() const { return rootKey_; }
    // Closes the open key, as changing the root does.
    void SetRootKey(HKEY value);
    // A key starting with "\" is taken from the root, else from the open key. False when the key
    // does not exist and CanCreate is false.
    bool OpenKey(const std::string& Key, bool CanCreate);
    void CloseKey();
    const std::string& CurrentPath() const { return currentPath_; }

    // Empty text when the value is missing.
    std::string ReadString(const std::string& Name);
    void WriteString(const std::string& Name, const std::string& Value);
    bool DeleteValue(const std::string& Name);
    bool ValueExists(const std::string& Name);

private:
    bool IsRunKey() const;
    std::string AutostartFile(const std::string& Name) const;
    std::string Section() const;
    TIniFile& Store();

    HKEY rootKey_ = HKEY_CURRENT_USER;
    std::string currentPath_;
    std::unique_ptr<TIniFile> store_;
};

// The Exec line of a desktop entry that runs the program at path with no arguments, and back.
std::string DesktopExecForProgram(const std::string& path);
std::string ProgramFromDesktopExec(const std::string& exec);

} // namespace vcl
