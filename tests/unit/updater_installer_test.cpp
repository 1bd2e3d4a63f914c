/*
 * Tests how update installers are started: the quoting and escaping of single arguments, the
 * command built for an NSIS or MSI package, and how a downloaded package's kind is detected from
 * its first bytes. quote_nsis_argument and escape_msi_argument each escape one argument.
 * compose_installer_command uses them to turn an InstallerCommandInput into a program and a
 * parameter string. detect_package_kind only looks at a byte span and returns no kind when it does
 * not recognise the bytes. Each test is table driven and prints the failing input alongside the
 * mismatch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/updater/installer_command.h"

namespace orvek {
namespace {

TEST(NsisQuotingTest, FollowsTheWindowsRulesWithSlashCallingForQuotes) {
  // Each pair is an input and its expected output. For a\"b, the one backslash before a quote
  // becomes three backslashes and then an escaped quote. In a\\b no quote follows the backslashes,
  // so they are left alone.
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"plain", "plain"},
      {"-key=value", "-key=value"},
      {"two words", R"("two words")"},
      {"tab\there", "\"tab\there\""},
      {"/flag", R"("/flag")"},
      {R"(C:\dir\)", R"(C:\dir\)"},
      {R"(C:\my dir\)", R"("C:\my dir\\")"},
      {R"(C:\a\\)", R"(C:\a\\)"},
      {R"(/tmp\\)", R"("/tmp\\\\")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a"b)", R"(a\"b)"},
      {R"(a\"b)", R"(a\\\"b)"},
      {R"(a\\b)", R"(a\\b)"},
      {R"(")", R"(\")"},
  };
  for (const auto& [argument, quoted] : cases) {
    EXPECT_EQ(quote_nsis_argument(argument), quoted) << argument;
  }
}

// The escaped text is placed inside an already quoted MSI property value, where "" stands for one
// quote. Each quote is therefore doubled twice, to four quotes. A value that holds a space or a
// quote, or is empty, is wrapped in "" on both sides. For -key=value forms, only the part after
// the first = is wrapped.
TEST(MsiEscapingTest, DoublesQuotesAndWrapsPropertyValues) {
  // Tracing say "hi": wrapping gives ""say ...hi..."", and each inner quote becomes """", so six
  // quotes come at the end. A lone quote becomes "" + """" + "", which is eight quotes. The case
  // a=b c has no leading dash, so the whole string is wrapped, = included.
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("""")"},
      {"plain", "plain"},
      {"-key=value", "-key=value"},
      {"/flag", "/flag"},
      {R"(C:\dir\)", R"(C:\dir\)"},
      {"two words", R"(""two words"")"},
      {"-key=two words", R"(-key=""two words"")"},
      {"-key=a=b c", R"(-key=""a=b c"")"},
      {"a=b c", R"(""a=b c"")"},
      {R"(say "hi")", R"(""say """"hi"""""")"},
      {R"(-k="v")", R"(-k=""""""v"""""")"},
      {R"(")", R"("""""""")"},
  };
  for (const auto& [argument, escaped] : cases) {
    EXPECT_EQ(escape_msi_argument(argument), escaped) << argument;
  }
}

// Builds an NSIS input with a fixed installer path that holds spaces. The relaunch flag and
// installer_args are left at their defaults.
InstallerCommandInput nsis_input(InstallMode mode, std::vector<std::string> process_args) {
  InstallerCommandInput input;
  input.kind = PackageKind::nsis;
  input.installer_path =
      R"(C:\Temp\Tolva ORVEK Veskel-0.1.6-updater-ab\Tolva ORVEK Veskel-0.1.6-installer.exe)";
  input.mode = mode;
  input.process_args = std::move(process_args);
  return input;
}

// The cases show the parameter order. The mode flag comes first: /P for passive, /S for quiet,
// none for basic_ui. /UPDATE always follows. /R appears only for passive and quiet with relaunch
// on. After /ARGS come the process arguments without the first one, which is the program, each
// quoted by quote_nsis_argument. Installer_args follow, appended as given, so /D=C:\Apps is not
// quoted.
TEST(InstallerCommandTest, NsisParametersInOrder) {
  struct Case {
    InstallerCommandInput input;
    std::string parameters;
  };
  const std::string program = R"(C:\Program Files\Veskel\veskel.exe)";
  auto with_installer_args = nsis_input(InstallMode::quiet, {program});
  with_installer_args.installer_args = {"/D=C:\\Apps", "/NCRC"};
  // With relaunch off, /R, /ARGS and the process arguments are all left out, as the expected "/P
  // /UPDATE" shows.
  auto no_relaunch = nsis_input(InstallMode::passive, {program, "x"});
  no_relaunch.relaunch = false;
  const Case cases[] = {
      {nsis_input(InstallMode::passive, {program}), "/P /UPDATE /R /ARGS"},
      {nsis_input(InstallMode::passive, {program, "--minimized", "two words", "/x", ""}),
       R"(/P /UPDATE /R /ARGS --minimized "two words" "/x" "")"},
      {nsis_input(InstallMode::basic_ui, {program, "a"}), "/UPDATE /ARGS a"},
      {nsis_input(InstallMode::quiet, {}), "/S /UPDATE /R /ARGS"},
      {with_installer_args, R"(/S /UPDATE /R /ARGS /D=C:\Apps /NCRC)"},
      {no_relaunch, "/P /UPDATE"},
  };
  for (const auto& c : cases) {
    const InstallerCommand command = compose_installer_command(c.input);
    // For NSIS the installer itself is the program that is started.
    EXPECT_EQ(command.file, c.input.installer_path);
    EXPECT_EQ(command.parameters, c.parameters);
  }
}

// For MSI the program is msiexec_path, and the package path is always quoted after /i, even
// without spaces. The mode is left at its default here, which produces /passive.
TEST(InstallerCommandTest, MsiRunsMsiexecWithRelaunchProperties) {
  InstallerCommandInput input;
  input.kind = PackageKind::msi;
  input.installer_path = R"(C:\Temp\u\Veskel-0.1.6-installer.msi)";
  input.process_args = {"veskel.exe", "--flag", "two words"};
  input.msiexec_path = R"(C:\Windows\System32\msiexec.exe)";
  InstallerCommand command = compose_installer_command(input);
  EXPECT_EQ(command.file, R"(C:\Windows\System32\msiexec.exe)");
  // The process arguments after the program are escaped and joined with spaces inside one quoted
  // LAUNCHAPPARGS value.
  EXPECT_EQ(command.parameters,
            R"(/i "C:\Temp\u\Veskel-0.1.6-installer.msi" /passive /promptrestart )"
            R"(AUTOLAUNCHAPP=True LAUNCHAPPARGS="--flag ""two words""")");

  // The same input is reused. basic_ui maps to /qb+, and installer_args are placed between
  // /promptrestart and the relaunch properties. With only the program left, LAUNCHAPPARGS is "".
  input.msiexec_path = "msiexec.exe";
  input.mode = InstallMode::basic_ui;
  input.installer_args = {"ALLUSERS=1"};
  input.process_args = {"veskel.exe"};
  command = compose_installer_command(input);
  EXPECT_EQ(command.file, "msiexec.exe");
  EXPECT_EQ(command.parameters,
            R"(/i "C:\Temp\u\Veskel-0.1.6-installer.msi" /qb+ /promptrestart ALLUSERS=1 )"
            R"(AUTOLAUNCHAPP=True LAUNCHAPPARGS="")");

  // Quiet mode maps to /quiet. Only the flag's presence is checked.
  input.mode = InstallMode::quiet;
  EXPECT_NE(compose_installer_command(input).parameters.find(" /quiet "), std::string::npos);
}

// The expected kinds come from the cases alone. A prefix one byte short is refused. A change in
// the last signature byte is refused. Lowercase mz is refused. A PK00 prefix in front of the zip
// signature is still read as zip, but PK00 alone or in front of PK\x01\x02 is not. An empty input
// yields no kind.
TEST(PackageKindTest, RecognisesInstallersAndArchivesByTheirFirstBytes) {
  using namespace std::string_literals;
  const std::pair<std::string, std::optional<PackageKind>> cases[] = {
      {"MZ\x90\x00"s, PackageKind::nsis},
      {"MZ\x90\x00rest of the file"s, PackageKind::nsis},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\x00"s, PackageKind::msi},
      {"PK\x03\x04"s, PackageKind::zip},
      {"PK\x05\x06"s + std::string(18, '\0'), PackageKind::zip},
      {"PK\x07\x08"s, PackageKind::zip},
      {"PK00PK\x03\x04"s, PackageKind::zip},
      {""s, std::nullopt},
      {"MZ"s, std::nullopt},  // too short
      {"MZ\x90"s, std::nullopt},
      {"\xD0\xCF\x11\xE0\xA1\xB1"s, std::nullopt},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE0"s, std::nullopt},
      {"PK\x01\x02"s, std::nullopt},
      {"PK00PK\x01\x02"s, std::nullopt},
      {"PK00"s, std::nullopt},
      {"\x7F"
       "ELF"s,
       std::nullopt},
      {"mz\x90\x00"s, std::nullopt},
  };
  for (const auto& [bytes, kind] : cases) {
    // The span views the string's bytes without copying, so bytes must outlive it within the
    // iteration.
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    auto detected = detect_package_kind(view);
    // Turns whatever detect_package_kind returned into a std::optional<PackageKind>, so it
    // compares directly with the expected case. PrintToString shows the raw bytes on failure.
    EXPECT_EQ(detected.has_value() ? std::optional(*detected) : std::nullopt, kind)
        << ::testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace orvek
