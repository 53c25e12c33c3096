/*
 * Keeps typed, named values under one key of a settings file and saves a window's placement in
 * them. Reads go through Find, which asks the shared SettingsFile for its current content at each
 * call; writes go through Write into SettingsFile::Update, so a change reaches the file at once.
 * The store itself holds no values, just the key path and whether the key could be opened.
 * SetSettingsKey has to run before ProgramSetup gives a store.
 */
#include "settings/program_setup.h"

#include <bit>
#include <cstring>

namespace markplate {

// Serves stores that do not override the strict reads. It rests on the virtual TryReadString, so a
// value of another type is reported as not found too; TProgramSetupRegistry tells the two cases
// apart.
std::string TProgramSetup::ReadString(const std::string& Name) {
    std::string value;
    if (!TryReadString(Name, value))
        throw ESettingsError(ClassName() + ": Value not found: " + Name);
    return value;
}

int32_t TProgramSetup::ReadInteger(const std::string& Name) {
    int32_t value = 0;
    if (!TryReadInteger(Name, value))
        throw ESettingsError(ClassName() + ": Value not found: " + Name);
    return value;
}

bool TProgramSetup::ReadBool(const std::string& Name) {
    bool value = false;
    if (!TryReadBool(Name, value))
        throw ESettingsError(ClassName() + ": Value not found: " + Name);
    return value;
}

std::string TProgramSetup::ReadStringDef(const std::string& Name, const std::string& Default) {
    std::string value;
    return TryReadString(Name, value) ? value : Default;
}

int32_t TProgramSetup::ReadIntegerDef(const std::string& Name, int32_t Default) {
    int32_t value = 0;
    return TryReadInteger(Name, value) ? value : Default;
}

bool TProgramSetup::ReadBoolDef(const std::string& Name, bool Default) {
    bool value = false;
    return TryReadBool(Name, value) ? value : Default;
}

double TProgramSetup::ReadFloatDef(const std::string& Name, double Default) {
    double value = 0;
    return TryReadFloat(Name, value) ? value : Default;
}

TProgramSetupRegistry::TProgramSetupRegistry(const std::string& KeyPath, bool ReadOnly)
    : TProgramSetupRegistry(KeyPath, ReadOnly, std::make_shared<SettingsFile>(DefaultSettingsPath())) {}

TProgramSetupRegistry::TProgramSetupRegistry(const std::string& KeyPath, bool ReadOnly,
                                             std::shared_ptr<SettingsFile> File)
    : Registry(std::move(File)), FKeyPath(KeyPath), FReadOnly(ReadOnly) {
    std::string path;
    // A path that cannot be normalised leaves FHasKey false and FKeyPath as it was given, so Find
    // and Write refuse from then on.
    if (!NormalizeKeyPath(KeyPath, path))
        return;
    FKeyPath = path;
    if (ReadOnly) {
        // Looked up once: a key added to the file later is not noticed by this object.
        FHasKey = Registry->Read().FindKey(FKeyPath) != nullptr;
        return;
    }
    // One read and, only when the key is missing, one write: a damaged file is reported once for both.
    try {
        Registry->Update([&](SettingsContent& content) { content.AddKey(FKeyPath); });
        FHasKey = true;
    } catch (const ESettingsError&) {
        // A key that exists can still be read; a missing one stays unopened: reads give their defaults,
        // writes raise.
        FHasKey = Registry->Read().FindKey(FKeyPath) != nullptr;
    }
}

// The pointer leads into the content cached by the SettingsFile and is good until the next Read or
// Update there, so callers copy the data out at once.
const SettingsData* TProgramSetupRegistry::Find(const std::string& Name) {
    if (!FHasKey)
        return nullptr;
    const SettingsKey* key = Registry->Read().FindKey(FKeyPath);
    const SettingsValue* value = key ? key->Find(Name) : nullptr;
    return value ? &value->Data : nullptr;
}

void TProgramSetupRegistry::Write(const std::string& Name, SettingsData Data) {
    if (!FHasKey || FReadOnly)
        throw ESettingsError("Failed to set data for '" + Name + "'");
    // AddKey instead of FindKey: the key may have gone from the file since the constructor ran and
    // is then created again.
    Registry->Update([&](SettingsContent& content) { content.AddKey(FKeyPath).Set(Name, std::move(Data)); });
}

bool TProgramSetupRegistry::ValueExists(const std::string& Name) {
    return Find(Name) != nullptr;
}

bool TProgramSetupRegistry::DeleteValue(const std::string& Name) {
    if (!FHasKey || FReadOnly)
        return false;
    bool removed = false;
    try {
        Registry->Update([&](SettingsContent& content) {
            if (SettingsKey* key = content.FindKey(FKeyPath))
                removed = key->Remove(Name);
        });
    } catch (const ESettingsError&) {
        // The change runs before the file is written, so removed may already be true when the
        // write fails.
        return false;
    }
    return removed;
}

void TProgramSetupRegistry::WriteString(const std::string& Name, const std::string& Value) {
    Write(Name, Value);
}

void TProgramSetupRegistry::WriteInteger(const std::string& Name, int32_t Value) {
    Write(Name, Value);
}

void TProgramSetupRegistry::WriteFloat(const std::string& Name, double Value) {
    auto bits = std::bit_cast<uint64_t>(Value);
    SettingsBinary binary;
    // Shifts fix the order as low byte first, whatever the machine: 1.5 has the bits
    // 0x3FF8000000000000 and is stored as 00 00 00 00 00 00 f8 3f.
    for (int i = 0; i < 8; ++i)
        binary.Bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    Write(Name, std::move(binary));
}

void TProgramSetupRegistry::WriteBool(const std::string& Name, bool Value) {
    Write(Name, int32_t(Value ? 1 : 0));
}

void TProgramSetupRegistry::WriteBinary(const std::string& Name, const void* Buffer, int32_t Size) {
    SettingsBinary binary;
    if (Size > 0) {
        const auto* bytes = static_cast<const uint8_t*>(Buffer);
        binary.Bytes.assign(bytes, bytes + Size);
    }
    Write(Name, std::move(binary));
}

bool TProgramSetupRegistry::TryReadString(const std::string& Name, std::string& Value) {
    const SettingsData* data = Find(Name);
    const auto* text = data ? std::get_if<std::string>(data) : nullptr;
    if (!text)
        return false;
    Value = *text;
    return true;
}

bool TProgramSetupRegistry::TryReadInteger(const std::string& Name, int32_t& Value) {
    const SettingsData* data = Find(Name);
    const auto* number = data ? std::get_if<int32_t>(data) : nullptr;
    if (!number)
        return false;
    Value = *number;
    return true;
}

bool TProgramSetupRegistry::TryReadFloat(const std::string& Name, double& Value) {
    uint8_t bytes[8];
    // ReadBinary gives 0 for a value longer than 8 bytes and the real length for a shorter one, so
    // one comparison refuses both.
    if (ReadBinary(Name, bytes, 8) != 8)
        return false;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(bytes[i]) << (8 * i);
    Value = std::bit_cast<double>(bits);
    return true;
}

bool TProgramSetupRegistry::TryReadBool(const std::string& Name, bool& Value) {
    int32_t number = 0;
    if (!TryReadInteger(Name, number))
        return false;
    Value = number != 0;
    return true;
}

int32_t TProgramSetupRegistry::ReadBinary(const std::string& Name, void* Buffer, int32_t Size) {
    const SettingsData* data = Find(Name);
    const auto* binary = data ? std::get_if<SettingsBinary>(data) : nullptr;
    // The sign is tested before the cast, which would turn -1 into a huge limit. A value that does
    // not fit is refused whole, not cut. A stored empty value gives 0 as well; ValueExists tells
    // it from a missing one.
    if (!binary || Size < 0 || binary->Bytes.size() > static_cast<size_t>(Size))
        return 0;
    if (!binary->Bytes.empty())
        std::memcpy(Buffer, binary->Bytes.data(), binary->Bytes.size());
    return static_cast<int32_t>(binary->Bytes.size());
}

namespace {
template <typename T> const T& Strict(const SettingsData* data, const std::string& name) {
    if (!data)
        throw ESettingsError("Failed to get data for '" + name + "'");
    const T* value = std::get_if<T>(data);
    if (!value)
        throw ESettingsError("Invalid data type for '" + name + "'");
    return *value;
}
} // namespace

std::string TProgramSetupRegistry::ReadString(const std::string& Name) {
    return Strict<std::string>(Find(Name), Name);
}

int32_t TProgramSetupRegistry::ReadInteger(const std::string& Name) {
    return Strict<int32_t>(Find(Name), Name);
}

bool TProgramSetupRegistry::ReadBool(const std::string& Name) {
    return Strict<int32_t>(Find(Name), Name) != 0;
}

namespace {
std::unique_ptr<TProgramSetup>& ProcessStore() {
    static std::unique_ptr<TProgramSetup> store;
    return store;
}
} // namespace

TProgramSetup* ProgramSetup() {
    return ProcessStore().get();
}

void SetSettingsKey(const std::string& KeyPath) {
    // The old store goes first: if opening the new one throws, ProgramSetup() gives nullptr.
    // Pointers taken from ProgramSetup() earlier are dead from here on.
    ProcessStore().reset();
    ProcessStore() = std::make_unique<TProgramSetupRegistry>(KeyPath, false);
}

void FreeProgramSetup() {
    ProcessStore().reset();
}

namespace {
// The halves of a packed placement value, each a signed 16-bit number.
int LowHalf(int32_t value) {
    return static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFF);
}
int HighHalf(int32_t value) {
    return static_cast<int16_t>(static_cast<uint32_t>(value) >> 16);
}
// The mask keeps the sign bits of a negative low half out of the high one: top 20 and left -5 give
// 0x00140000 + 0xFFFB = 0x0014FFFB, which splits into 20 and -5 again. Both numbers must lie in
// -32768..32767.
int32_t Pack(int high, int low) {
    return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) + (static_cast<uint32_t>(low) & 0xFFFF));
}
} // namespace

void SaveWindowPlacement(TProgramSetup& Store, const PlacementWindow& Form) {
    bool maximized = Form.IsMaximized();
    Store.WriteBool("IsMaximized", maximized);
    // The position and size saved earlier stay in the store; the bounds of a maximised window do
    // not replace them.
    if (maximized)
        return;
    Store.WriteInteger("TopLeft", Pack(Form.Top(), Form.Left()));
    Store.WriteInteger("WidthHeight", Pack(Form.Height(), Form.Width()));
}

bool RestoreWindowPlacement(TProgramSetup& Store, PlacementWindow& Form) {
    if (Store.ReadBoolDef("IsMaximized", false)) {
        Form.Maximize();
        return true;
    }
    PlacementWindow::Rect desktop = Form.Desktop();
    bool restored = false;
    int32_t packed = 0;
    if (Store.TryReadInteger("TopLeft", packed)) {
        int left = LowHalf(packed);
        int top = HighHalf(packed);
        // On a desktop that starts at 0, a corner at -4 is accepted and one at -5 is not. A
        // refused position leaves the window where it is, while the saved size below still
        // applies.
        if (left >= desktop.Left - 4 && left <= desktop.Right && top >= desktop.Top - 4 &&
            top <= desktop.Bottom) {
            Form.SetLeft(left);
            Form.SetTop(top);
            restored = true;
        }
    }
    if (Store.TryReadInteger("WidthHeight", packed)) {
        Form.SetWidth(LowHalf(packed));
        Form.SetHeight(HighHalf(packed));
    }
    // Needs the final size, so it comes last. With desktop.Left 0, a window at -900 and 800 wide
    // ends at -100, out of sight, and is moved to 0.
    if (Form.Left() + Form.Width() < desktop.Left)
        Form.SetLeft(0);
    if (Form.Top() + Form.Height() < desktop.Top)
        Form.SetTop(0);
    return restored;
}

} // namespace markplate
