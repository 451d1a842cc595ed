"""The man page and the bash completion know every command and every option
that the tool's help texts name, and the man page states the exit codes.
Run: tool_docs.py TARNZIP tarnzip.1 tarnzip.bash"""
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

for failure in failures:
    print("FAIL: " + failure)
sys.exit(1 if failures else 0)
