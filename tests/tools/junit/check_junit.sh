#!/usr/bin/env bash
# check --junit: the report CI reads. The file is read back with a real XML
# parser (Python's) and validated against the format's schema (xmllint):
# one testsuite, a testcase per check, a failure with its kind and the
# request in full, a skipped check with its reason, a note in system-out.
# Usage: check_junit.sh <chatterwick-host> <broken_plugin_no_zero> <habit_plugin_no_version>
# A Windows tool (.exe) runs under Wine, from a folder beside it that holds
# the tool, the plug-ins and the reports.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$1 broken=$2 noted=$3
run_dir=$(mktemp -d "$(dirname "$tool")/../junit-run.XXXXXX")
trap 'rm -rf "$run_dir"' EXIT
[[ $tool == *.exe ]] && cp "$tool" "$broken" "$noted" "$run_dir/"

judge() {  # judge <plug-in> <report> <checks>: the validator's exit status
  local status=0
  if [[ $tool == *.exe ]]; then
    (cd "$run_dir" && bash "$here/../../../scripts/wine-run.sh" "$run_dir/$(basename "$tool")" \
      check --junit "$2" --include "$3" "$(basename "$1")") >/dev/null 2>&1 || status=$?
  else
    (cd "$run_dir" && "$tool" check --junit "$2" --include "$3" "$1") >/dev/null 2>&1 || status=$?
  fi
  return $status
}

status=0
judge "$broken" broken.xml exports,request-blocks,own-ids || status=$?
[ $status -eq 1 ] || { echo "FAIL: the validator passed the broken plug-in ($status)" >&2; exit 1; }
judge "$noted" noted.xml version-utf-8

for report in broken.xml noted.xml; do
  xmllint --noout --schema "$here/junit.xsd" "$run_dir/$report"
done

python3 - "$run_dir/broken.xml" "$run_dir/noted.xml" <<'PYTHON'
import sys
import xml.etree.ElementTree as ET

def fail(why):
    print("FAIL: " + why, file=sys.stderr)
    sys.exit(1)

broken = ET.parse(sys.argv[1]).getroot()
suites = broken.findall("testsuite")
if len(suites) != 1:
    fail("%d testsuites, not one" % len(suites))
suite = suites[0]
cases = {case.get("name"): case for case in suite.findall("testcase")}
if sorted(cases) != ["exports", "own-ids", "request-blocks"]:
    fail("testcases %s" % sorted(cases))
if (suite.get("tests"), suite.get("failures"), suite.get("skipped")) != ("3", "1", "1"):
    fail("counts %s" % suite.attrib)
if len(cases["exports"]) != 0:
    fail("a passing check with children")
failure = cases["request-blocks"].find("failure")
if failure is None or failure.get("type") != "answer-too-short":
    fail("no failure of the kind answer-too-short")
if "terminating zero" not in failure.get("message", ""):
    fail("the failure's message: %r" % failure.get("message"))
if "request\nGET PLUGIN/2.0\n" not in (failure.text or "") or "ID: version\nend" not in failure.text:
    fail("the failure lacks the request in full: %r" % failure.text)
skipped = cases["own-ids"].find("skipped")
if skipped is None or skipped.get("message") != (
        "its own requests were not tried: no request IDs were found in the library, and none "
        "was given with --id"):
    fail("own-ids not skipped with its reason")

noted = ET.parse(sys.argv[2]).getroot().find("testsuite/testcase")
out = noted.find("system-out") if noted is not None else None
if out is None or not out.text.startswith("note [no-version]: "):
    fail("the note is not in system-out")
print("junit: both reports parse and validate")
PYTHON
