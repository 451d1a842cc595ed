"""The man page and the bash completion know every command and every option
that the tool's help texts name, and the man page states the exit codes;
the README's synopsis has every option of each command's usage lines, and
the README and the man page agree with the tool on the rest.
Run: tool_docs.py TARNZIP tarnzip.1 tarnzip.bash README.md"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from toolcase import run  # noqa: E402

man = open(sys.argv[2], encoding="utf-8").read()
completion = open(sys.argv[3], encoding="utf-8").read()
# The man page escapes its dashes.
man_plain = man.replace("\\-", "-").replace("\\fB", "").replace("\\fR", "").replace("\\fI", "")
failures = []

commands = [["compress"], ["expand"], ["test"], ["list"], ["history", "compress"], ["history", "expand"],
            ["history", "status"], ["history", "verify"], ["locale"]]
for command in commands:
    helptext = run(command + ["--help"]).stdout.decode()
    if run(["help"] + command).stdout.decode() != helptext:
        failures.append("tarnzip help %s is not its --help" % " ".join(command))
    options = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*|-[a-zA-Z])\b", helptext))
    for option in sorted(options):
        if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(option), man_plain):
            failures.append("the man page lacks %s of %s" % (option, " ".join(command)))
        if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(option), completion):
            failures.append("the completion lacks %s of %s" % (option, " ".join(command)))
    name = command[-1]
    if not re.search(r"^\.SS .*\b%s\b" % name, man, re.M):
        failures.append("the man page has no section for %s" % " ".join(command))
    if name not in completion:
        failures.append("the completion lacks the command %s" % name)
for code in ("0", "1", "2", "3"):
    if not re.search(r"^\.B %s$" % code, man, re.M):
        failures.append("the man page does not state exit code %s" % code)
if ".SH EXAMPLES" not in man:
    failures.append("the man page has no examples")

# The README's synopsis: the first block after the tool's heading.
readme = open(sys.argv[4], encoding="utf-8").read()
tool_part = readme[readme.index("## The `tarnzip` tool"):]
synopsis = tool_part[tool_part.index("```") + 3:]
synopsis = synopsis[:synopsis.index("```")]


def usage_lines(helptext, command):
    """The usage lines of a help text that belong to the command."""
    lines = []
    for line in helptext.splitlines():
        text = line.replace("usage:", "").strip()
        if not text:
            break
        if text.startswith("tarnzip "):
            lines.append(text)
        elif lines and text.startswith("["):
            lines[-1] += " " + text
    name = "tarnzip " + " ".join(command)
    return [line for line in lines if line.startswith(name + " ") or line == name]


def option_tokens(text):
    """Long options, and each letter of a short cluster, in a usage text."""
    tokens = set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text))
    for cluster in re.findall(r"(?<![\w-])-([a-zA-Z]+)\b", text):
        tokens.update("-" + letter for letter in cluster)
    return tokens


for command in commands:
    name = "tarnzip " + " ".join(command)
    readme_lines = " ".join(line for line in synopsis.splitlines() if line.startswith(name + " "))
    if not readme_lines:
        failures.append("the README's synopsis lacks %s" % name)
        continue
    wanted = set()
    for line in usage_lines(run(command + ["--help"]).stdout.decode(), command):
        wanted |= option_tokens(line.split("#")[0])
    have = option_tokens(readme_lines.split("#")[0]) | option_tokens(
        " ".join(line.split("#")[0] for line in synopsis.splitlines() if line.startswith(name + " ")))
    for option in sorted(wanted - have):
        failures.append("the README's synopsis lacks %s of %s" % (option, name))
# What the tool takes beyond its commands' options.
for token, what in (("tarnzip help", "help COMMAND"), ("-V", "-V"), ("-d", "-d for expand"),
                    ("NO_COLOR", "NO_COLOR")):
    if token not in readme:
        failures.append("the README does not mention %s" % what)
    if token.replace("-", "\\-") not in man and token not in man_plain:
        failures.append("the man page does not mention %s" % what)
# The temporary name is DST.<process>-<count>.tarnzip-partial, nowhere the old form.
for text, where in ((readme, "README"), (man_plain, "man page")):
    if re.search(r"DST\.tarnzip-partial", text):
        failures.append("the %s gives the temporary name as DST.tarnzip-partial" % where)
# ".RB ] [" runs a closing and an opening bracket together: "][--days".
if re.search(r"^\.RB \] \[", man, re.M):
    failures.append("the man page's synopsis runs two options together")

for failure in failures:
    print("FAIL: " + failure)
sys.exit(1 if failures else 0)
