// Language selection: which language library supplies the module's
// resources.
//
// A language library is named after the module's file: its base name, "-"
// and the extension in capitals when that is "dll", "exe" or "ocx", then
// "-mui.dll" (TarnZip.dll has TarnZip-DLL-mui.dll). It lies in a culture
// folder below the module folder (de-DE, then de) or in the module folder
// itself. On POSIX the same rules apply to the shared library's own file:
// libTarnZip.so has libTarnZip.so-mui.dll.
//
// Outside the host's manager program the module picks the culture itself at
// start: "CultureName" in section "Language" of the user settings file, or
// the user's default locale through the culture table. In the manager
// program it hands the module's language export (the callback given to
// InitLanguage) to the host's language library, "Kestrel.dll"
// ("libKestrel.so" on POSIX, found by the platform's library search), which
// calls back with the culture.
#pragma once

#include "platform/Types.h"

constexpr size_t LANGUAGE_CULTURE_CHARS = 255;
constexpr size_t LANGUAGE_HOST_PATH_CHARS = 1024;
constexpr size_t LANGUAGE_LIBRARY_PATH_CHARS = 1024;

// The module's export that applies a culture (null counts as empty).
typedef void (*LANGUAGE_SET_PROC)(const WCHAR* pszCulture);

// Called first when the module starts, with its handle and its export: in
// the manager program the export goes to the host's language library, else
// it is called with the culture the module picks.
void InitLanguage(HINSTANCE hInstance, LANGUAGE_SET_PROC pfnSetLanguage);
// Called when the module exits, after the language library is freed, with
// the export InitLanguage was given.
void ExitLanguage(LANGUAGE_SET_PROC pfnSetLanguage);

// Frees the library in *phLibrary (unless it is 0 or hModule), loads the
// language library for pszCulture and stores its handle, or hModule when
// none is loaded.
void LoadLanguageLibrary(const WCHAR* pszCulture, HINSTANCE hModule, HINSTANCE* phLibrary);
// Frees the library in *phLibrary unless it is 0 or hModule; then sets it to 0.
void FreeLanguageLibrary(HINSTANCE* phLibrary, HINSTANCE hModule);

// TRUE when the process's main file path contains "Mesa Manager.exe" (case
// counts).
BOOL IsManagerHost();

// The host language library's two entry points, bound on first use; when
// the library or an entry point is missing, a call does nothing.
void CallSetLocalizedLanguage(void* pCallback);
void CallRemoveLocalizedLanguage(void* pCallback);

// A culture name is letters, digits and "-" only, as a language tag is:
// it becomes part of a path from which code is loaded, so "..", separators
// and anything else make it the empty culture.
BOOL IsCultureName(const WCHAR* pszCulture);

enum LanguageLibraryChoice {
    LANGUAGE_LIBRARY_FILE,      // the file to load, which may be missing
    LANGUAGE_OWN_ENGLISH,       // "en-US": the module's own resources
    LANGUAGE_OWN_NO_FOLDER,     // the module path has no separator
    LANGUAGE_OWN_NO_NAME,       // the file name is empty without its extension
    LANGUAGE_OWN_PATH_TOO_LONG, // the library's path would not fit
};

// Where the language library for pszCulture lies, for the module file at
// pszModulePath: probes the culture folders and, for LANGUAGE_LIBRARY_FILE,
// leaves the path in pszOut (capacity nOutChars). A culture that is not a
// culture name counts as empty.
LanguageLibraryChoice LanguageLibraryPath(const WCHAR* pszCulture, const WCHAR* pszModulePath, WCHAR* pszOut,
                                          size_t nOutChars);

enum CultureSource {
    CULTURE_FROM_SETTINGS, // the "CultureName" of the user settings file
    CULTURE_FROM_LOCALE,   // the user's default locale (possibly the empty culture)
};

// The culture as the module picks it at start, from the user settings file
// pszSettingsFile (null: none) or the user's default locale, in pszCulture
// (capacity LANGUAGE_CULTURE_CHARS or less; a longer value is cut).
CultureSource ChooseCulture(const WCHAR* pszSettingsFile, WCHAR* pszCulture, size_t nCultureChars);

// The user settings file: the user settings folder of the module hModule
// (or of the module file at pszModulePath) followed by "Program
// Settings.ini". FALSE, with the empty text, when there is no folder or the
// file's path does not fit in nOutChars: it is then not read at all.
BOOL UserSettingsFile(HMODULE hModule, WCHAR* pszOut, size_t nOutChars);
BOOL UserSettingsFileOf(const WCHAR* pszModulePath, WCHAR* pszOut, size_t nOutChars);
