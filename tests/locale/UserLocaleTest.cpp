// The culture picked at start: the user settings file first, else the
// user's locale from LC_ALL, LC_MESSAGES and LANG through the culture table.
#include "LocaleTestSupport.h"

#include "locale/Language.h"
#include "locale/UserLocale.h"

namespace {

// Checks how a culture is chosen, from the locale variables alone and then with a settings file in
// front of them. SetUp clears the three variables, each test sets the ones it needs through env,
// and env puts the former values back when the fixture is destroyed. UserDefaultLcid is tested on
// its own first; ChooseCulture is then tested for both the text it writes and the source it
// reports.
class UserLocaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this the locale of the machine running the tests would leak into the results.
        for (const char* pszName : {"LC_ALL", "LC_MESSAGES", "LANG"})
            env.Clear(pszName);
    }
    ScratchFolder folder;
    ScopedEnvironment env;
};

TEST_F(UserLocaleTest, TheFirstLocaleVariableSetGivesTheIdentifier)
{
    // An empty variable counts as not set: "" in LC_ALL with "it_IT.UTF-8" in LC_MESSAGES gives
    // 0x0410, not the German of LANG. No variable at all gives the same 0x0409 as "C.UTF-8" and
    // "POSIX", while names like "xx_YY" give 0x1000.
    const struct {
        const char *pszAll, *pszMessages, *pszLang;
        LCID lcid;
    } cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", 0x0407}, {nullptr, nullptr, "de_DE", 0x0407},
        {nullptr, nullptr, "es_ES@euro", 0x040A},  {nullptr, nullptr, "sv_FI.ISO-8859-1@euro", 0x081D},
        {nullptr, nullptr, "de", 0x0007},          {"fr_CA.UTF-8", "it_IT", "de_DE", 0x0C0C},
        {"", "it_IT.UTF-8", "de_DE", 0x0410},      {nullptr, "", "pt_BR", 0x0416},
        {nullptr, nullptr, "C.UTF-8", 0x0409},     {nullptr, nullptr, "POSIX", 0x0409},
        {nullptr, nullptr, nullptr, 0x0409},       {nullptr, nullptr, "sr_RS.UTF-8", 0x1000},
        {nullptr, nullptr, "xx_YY", 0x1000},
    };
    for (const auto& c : cases) {
        const std::pair<const char*, const char*> vars[] = {{"LC_ALL", c.pszAll},
                                                            {"LC_MESSAGES", c.pszMessages},
                                                            {"LANG", c.pszLang}};
        // Every row writes or clears all three, since a value left from the row before would
        // otherwise take part.
        for (const auto& [pszName, pszValue] : vars) {
            if (pszValue)
                env.Set(pszName, pszValue);
            else
                env.Clear(pszName);
        }
        EXPECT_EQ(UserDefaultLcid(), c.lcid)
            << (c.pszAll ? c.pszAll : "-") << " " << (c.pszMessages ? c.pszMessages : "-") << " "
            << (c.pszLang ? c.pszLang : "-");
    }
}

TEST_F(UserLocaleTest, TheSettingsFileWinsAndIsTakenAsWritten)
{
    // German appears in none of the files below, so "de-DE" in a result can come only from this
    // variable.
    env.Set("LANG", "de_DE.UTF-8");
    const std::string longName(300, 'x');
    const struct {
        const char* pszName;
        std::string file; // empty: no file
        CultureSource nSource;
        std::string culture;
    } cases[] = {
        {"file", "[Language]\nCultureName=fr-FR\n", CULTURE_FROM_SETTINGS, "fr-FR"},
        {"unknown to the table", "[Language]\nCultureName=xx-YY\n", CULTURE_FROM_SETTINGS, "xx-YY"},
        {"cut to 254", "[Language]\nCultureName=" + longName + "\n", CULTURE_FROM_SETTINGS, longName.substr(0, 254)},
        {"empty value", "[Language]\nCultureName=\n", CULTURE_FROM_LOCALE, "de-DE"},
        {"no key", "[Language]\nOther=1\n", CULTURE_FROM_LOCALE, "de-DE"},
        {"no file", "", CULTURE_FROM_LOCALE, "de-DE"},
    };
    for (const auto& c : cases) {
        // Clears the previous row's file, which the "no file" row depends on. Removing a missing
        // file is no error, so the first round passes too.
        std::filesystem::remove(folder / "Program Settings.ini");
        if (!c.file.empty())
            WriteWholeFile(folder / "Program Settings.ini", BytesOf(c.file));
        WCHAR sz[LANGUAGE_CULTURE_CHARS];
        EXPECT_EQ(ChooseCulture(folder.Wide("Program Settings.ini").c_str(), sz, LANGUAGE_CULTURE_CHARS), c.nSource)
            << c.pszName;
        EXPECT_EQ(TzToUtf8(sz), c.culture) << c.pszName;
    }
}

TEST_F(UserLocaleTest, ALocaleOutsideTheTableGivesTheEmptyCulture)
{
    // As 0x0C0A does on Windows: an identifier without a row.
    env.Set("LANG", "sr_RS.UTF-8");
    WCHAR sz[LANGUAGE_CULTURE_CHARS];
    // The source is still reported as the locale although the text is empty, so a caller can't
    // take the source alone as a sign that a culture was found.
    EXPECT_EQ(ChooseCulture(nullptr, sz, LANGUAGE_CULTURE_CHARS), CULTURE_FROM_LOCALE);
    EXPECT_EQ(TzToUtf8(sz), "");
}

} // namespace
