// The settings store: typed named values under one key of the per-user settings file.
#pragma once

#include "settings/settings_file.h"

#include <cstdint>
#include <memory>
#include <string>

namespace markplate {

// The abstract store. A value stored with another type than a read expects counts as missing.
class TProgramSetup {
public:
    virtual ~TProgramSetup() = default;

    virtual bool ValueExists(const std::string& Name) = 0;
    virtual bool DeleteValue(const std::string& Name) = 0;
    virtual void WriteString(const std::string& Name, const std::string& Value) = 0;
    virtual void WriteInteger(const std::string& Name, int32_t Value) = 0;
    // 8 bytes of binary data, little-endian IEEE 754.
    virtual void WriteFloat(const std::string& Name, double Value) = 0;
    // A 32-bit integer 0 or 1.
    virtual void WriteBool(const std::string& Name, bool Value) = 0;
    virtual void WriteBinary(const std::string& Name, const void* Buffer, int32_t Size) = 0;
    virtual bool TryReadString(const std::string& Name, std::string& Value) = 0;
    virtual bool TryReadInteger(const std::string& Name, int32_t& Value) = 0;
    // True only when exactly 8 bytes of binary data are stored.
    virtual bool TryReadFloat(const std::string& Name, double& Value) = 0;
    // True when stored as a 32-bit integer; non-zero is true.
    virtual bool TryReadBool(const std::string& Name, bool& Value) = 0;
    // Bytes read; 0 on any error (missing, another type, larger than Size).
    virtual int32_t ReadBinary(const std::string& Name, void* Buffer, int32_t Size) = 0;
    // Strict reads: raise ESettingsError "<class name>: Value not found: <name>" when the try-read fails.
    virtual std::string ReadString(const std::string& Name);
    virtual int32_t ReadInteger(const std::string& Name);
    virtual bool ReadBool(const std::string& Name);

    // Reads with a default never raise.
    std::string ReadStringDef(const std::string& Name, const std::string& Default);
    int32_t ReadIntegerDef(const std::string& Name, int32_t Default);
    bool ReadBoolDef(const std::string& Name, bool Default);
    double ReadFloatDef(const std::string& Name, double Default);

protected:
    virtual std::string ClassName() const { return "TProgramSetup"; }
};

// The store over one key of the settings file.
class TProgramSetupRegistry : public TProgramSetup {
public:
    // Opens KeyPath in the settings file (by default the user's, DefaultSettingsPath()). Unless ReadOnly a
    // missing key is created. When the key cannot be opened the store has no key: reads give their defaults
    // and writes raise.
    TProgramSetupRegistry(const std::string& KeyPath, bool ReadOnly);
    TProgramSetupRegistry(const std::string& KeyPath, bool ReadOnly, std::shared_ptr<SettingsFile> File);

    const std::string& KeyPath() const { return FKeyPath; }
    bool HasKey() const { return FHasKey; }
    SettingsFile& File() const { return *Registry; }

    bool ValueExists(const std::string& Name) override;
    bool DeleteValue(const std::string& Name) override;
    void WriteString(const std::string& Name, const std::string& Value) override;
    void WriteInteger(const std::string& Name, int32_t Value) override;
    void WriteFloat(const std::string& Name, double Value) override;
    void WriteBool(const std::string& Name, bool Value) override;
    void WriteBinary(const std::string& Name, const void* Buffer, int32_t Size) override;
    bool TryReadString(const std::string& Name, std::string& Value) override;
    bool TryReadInteger(const std::string& Name, int32_t& Value) override;
    bool TryReadFloat(const std::string& Name, double& Value) override;
    bool TryReadBool(const std::string& Name, bool& Value) override;
    int32_t ReadBinary(const std::string& Name, void* Buffer, int32_t Size) override;
    // Read the file directly: a missing value raises "Failed to get data for '<name>'", one of another type
    // "Invalid data type for '<name>'".
    std::string ReadString(const std::string& Name) override;
    int32_t ReadInteger(const std::string& Name) override;
    bool ReadBool(const std::string& Name) override;

protected:
    std::string ClassName() const override { return "TProgramSetupRegistry"; }

private:
    const SettingsData* Find(const std::string& Name);
    void Write(const std::string& Name, SettingsData Data);
    std::shared_ptr<SettingsFile> Registry;
    std::string FKeyPath;
    bool FReadOnly;
    bool FHasKey = false;
};

// The process-wide store; nullptr until SetSettingsKey.
TProgramSetup* ProgramSetup();
// Frees the current process-wide store and opens KeyPath for reading and writing in its place.
void SetSettingsKey(const std::string& KeyPath);
// Frees the process-wide store (when the library unloads).
void FreeProgramSetup();

// The key the plug-in keeps its settings under, and the host's own key.
inline constexpr const char* kMarkplateSettingsKey = "Software\\Quorvex\\Pixelyard\\Markplate";
inline constexpr const char* kHostSettingsKey = "Software\\Quorvex\\Pixelyard";

// What the window placement needs of a window; the widget layer adapts Qt windows to it. Left and Top are
// the position of the window frame, Width and Height its size, the desktop is the whole virtual screen.
class PlacementWindow {
public:
    struct Rect {
        int Left = 0, Top = 0, Right = 0, Bottom = 0; // Right and Bottom exclusive
    };
    virtual ~PlacementWindow() = default;
    virtual bool IsMaximized() const = 0;
    virtual void Maximize() = 0;
    virtual int Left() const = 0;
    virtual int Top() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetLeft(int Value) = 0;
    virtual void SetTop(int Value) = 0;
    virtual void SetWidth(int Value) = 0;
    virtual void SetHeight(int Value) = 0;
    virtual Rect Desktop() const = 0;
};

// "IsMaximized"; when not maximised also "TopLeft" (top << 16 | left) and "WidthHeight" (height << 16 |
// width), each half a signed 16-bit number.
void SaveWindowPlacement(TProgramSetup& Store, const PlacementWindow& Form);
// Puts a saved placement back; true when the window was maximised or moved to its saved position. A saved
// position is used only when its top-left corner lies on the desktop (4 pixels of slack at the top and left).
bool RestoreWindowPlacement(TProgramSetup& Store, PlacementWindow& Form);

} // namespace markplate
