#include "platform/program_files.h"

#include <link.h>

#include <filesystem>
#include <system_error>

namespace markplate {

namespace {

std::string WithSeparator(std::string Folder) {
    if (!Folder.empty() && Folder.back() != '/')
        Folder += '/';
    return Folder;
}

// The prefix when Folder is <prefix>/<Relative>/, else nothing.
bool StripSuffix(const std::string& Folder, const std::string& Relative, std::string& Prefix) {
    const std::string tail = "/" + WithSeparator(Relative);
    if (Relative.empty() || Folder.size() < tail.size() ||
        Folder.compare(Folder.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    Prefix = Folder.substr(0, Folder.size() - tail.size() + 1);
    return true;
}

struct ModuleSearch {
    uintptr_t Address = 0;
    std::string Path;
    bool Found = false;
};

// dl_iterate_phdr names every loaded object; the main program has an empty name.
int FindModule(dl_phdr_info* Info, size_t, void* Data) {
    auto* search = static_cast<ModuleSearch*>(Data);
    for (int i = 0; i < Info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = Info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const uintptr_t start = Info->dlpi_addr + segment.p_vaddr;
        if (search->Address >= start && search->Address < start + segment.p_memsz) {
            search->Path = Info->dlpi_name != nullptr ? Info->dlpi_name : "";
            search->Found = true;
            return 1;
        }
    }
    return 0;
}

} // namespace

const InstalledLayout& BuiltLayout() {
    static const InstalledLayout layout{MARKPLATE_INSTALL_LIBRARY_FOLDER, MARKPLATE_INSTALL_DATA_FOLDER,
                                        MARKPLATE_INSTALL_MANUAL_FOLDER, MARKPLATE_INSTALL_PROGRAM_FOLDER};
    return layout;
}

std::string ModuleFolder() {
    ModuleSearch search;
    search.Address = reinterpret_cast<uintptr_t>(&FindModule);
    dl_iterate_phdr(FindModule, &search);
    std::string path = search.Found ? search.Path : std::string();
    if (path.empty())
        path = "/proc/self/exe";
    // Symbolic links are followed, so that a link in GIMP's plug-in folder leads to the installed bridge.
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error || real.empty())
        return {};
    return WithSeparator(real.parent_path().string());
}

ProgramFolders ProgramFoldersOf(const std::string& BinaryFolder, const InstalledLayout& Layout) {
    const std::string folder = WithSeparator(BinaryFolder);
    std::string prefix;
    if (StripSuffix(folder, Layout.LibraryFolder, prefix) ||
        StripSuffix(folder, Layout.ProgramFolder, prefix)) {
        // An installed program finds its library only where it was installed; a lone copy of the program
        // elsewhere in a bin folder still finds one beside itself.
        std::error_code error;
        const std::string library = prefix + WithSeparator(Layout.LibraryFolder);
        if (folder == library || std::filesystem::is_directory(library, error))
            return {library, prefix + WithSeparator(Layout.DataFolder),
                    prefix + WithSeparator(Layout.ManualFolder)};
    }
    return {folder, folder, folder};
}

ProgramFolders CurrentProgramFolders() {
    // The binary's folder cannot change while it runs: looked up once, not at every window or help call.
    static const ProgramFolders folders = ProgramFoldersOf(ModuleFolder(), BuiltLayout());
    return folders;
}

} // namespace markplate
