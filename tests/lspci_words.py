#!/usr/bin/env python3
"""pcitable -F against lspci -F, function by function, on every dump given.

Each function's block of -v, -vv and -nnvv (and -vvv -k) must equal lspci's
word for word. Both programs read the same dump with the same pci.ids.

  lspci_words.py [--expect LIST] PCITABLE PCIIDS DUMP...
      the test: per option "N of M functions equal", then each function
      that differs with its first differing line; status 1 when any differs
      that LIST does not name, or when LIST names one that no longer differs.
  lspci_words.py --report PCITABLE PCIIDS DUMP...   the share of equal
      functions per option and the first differing lines grouped by the
      capability and the line's label, most common first, so the largest
      causes come first.

LIST holds the differences that are known and meant, one a line: the dump's
path from LIST's directory, the slot, the option with its blanks left out
("-vvv-k") or * for every option, and the reason; # starts a comment. A
listed function is shown as expected, whatever its lines.

A DUMP is a file or a directory of *.lspci files. A file that lspci reads no
function from (a quoted mail that only its unquoted text makes readable) is
left out and named on stderr.
"""
import collections
import concurrent.futures
import difflib
import os
import re
import subprocess
import sys

# -vvv prints the range of a disabled bridge window and more RCEC detail;
# -k has no sysfs to read for a dump but must not change the words.
OPTIONS = ["-v", "-vv", "-nnvv", "-vvv -k"]
SLOT = re.compile(r"^(?:[0-9a-f]{4,8}:)?[0-9a-f]{2}:[0-9a-f]{2}\.[0-7] ")


def run(argv):
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    return done.returncode, done.stdout.decode("utf-8", "replace")


def blocks(text):
    """The functions of an output, each a list of lines, in order, keyed by slot."""
    found, current = [], None
    for line in text.split("\n"):
        if SLOT.match(line):
            current = [line]
            found.append(current)
        elif current is not None and line != "":
            current.append(line)
        elif line == "":
            current = None
    return [(b[0].split(" ", 1)[0], b) for b in found]


def dumps(paths):
    for path in paths:
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                if name.endswith(".lspci"):
                    yield os.path.join(path, name)
        else:
            yield path


def first_difference(want, got):
    """Index of the first line where the blocks differ, or None when equal."""
    for i in range(max(len(want), len(got))):
        if i >= len(want) or i >= len(got) or want[i] != got[i]:
            return i
    return None


def label(line):
    """A line's label: 'LnkCap:', 'Region N:', 'Flags:'... digits of a number
    as in 'Region 2' made N, so that the same field groups together."""
    text = line.strip()
    head = text.split(":", 1)[0] if ":" in text[:28] else " ".join(text.split(" ")[:2])
    head = re.sub(r"(?<= )\d+", "N", head)
    return head + ":" if ":" in text[:28] else head


def cap_name(line):
    """'Advanced Error Reporting' from '\tCapabilities: [100 v1] Advanced Error Reporting'."""
    rest = line.split("] ", 1)[1] if "] " in line else line.strip()
    name = re.split(r"[:(<,]| \d\d-| version| v\d", rest)[0].strip()
    return name or rest.strip()


def group(lines, at):
    """What the differing line at index at belongs to: its capability (or the
    header) and its label. lines are the side that has a line there."""
    line = lines[at]
    if at == 0:
        return "heading line"
    if line.startswith("\tCapabilities:"):
        return "Capabilities: [xx] " + cap_name(line)
    where = "header"
    for earlier in reversed(lines[:at]):
        if earlier.startswith("\tCapabilities:"):
            where = cap_name(earlier)
            break
        if not earlier.startswith("\t\t"):
            break
    depth = len(line) - len(line.lstrip("\t"))
    if depth >= 2:
        # A continuation line (deeper, or led by spaces) counts for the
        # labelled line above it.
        for i in range(at, 0, -1):
            candidate = lines[i]
            d = len(candidate) - len(candidate.lstrip("\t"))
            if d == 2 and not candidate[2:3].isspace():
                return "%s | %s" % (where, label(candidate))
    return "%s | %s" % (where, label(line))


def outputs(pcitable, ids, path, opts):
    """lspci's and pcitable's output for one dump at one option."""
    args = ["-F", path, "-i", ids] + opts.split()
    return run(["lspci"] + args)[1], run([pcitable] + args)[1]


def every_difference(want, mine):
    """The groups of all lines where the blocks differ, after aligning them:
    what is still to fix in a function once its first difference is."""
    keys = set()
    matcher = difflib.SequenceMatcher(None, want, mine, autojunk=False)
    for op, w1, w2, m1, m2 in matcher.get_opcodes():
        if op in ("replace", "delete"):
            keys.update(group(want, i) for i in range(w1, w2))
        elif op == "insert":
            keys.update("extra line: " + group(mine, i) for i in range(m1, m2))
    return keys


def compare(pcitable, ids, files):
    """Per option: the number of functions, the equal ones, and each difference."""
    jobs = [(path, opts) for path in files for opts in OPTIONS]
    # The two programs wait on each other's start-up more than on the CPU.
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        texts = list(pool.map(lambda job: outputs(pcitable, ids, *job), jobs))
    unread = {path for (path, opts), (want_text, _) in zip(jobs, texts)
              if opts == OPTIONS[0] and not blocks(want_text)}
    for path in sorted(unread):
        print("left out %s: lspci reads no function from it" % path, file=sys.stderr)
    results = {opts: {"total": 0, "equal": 0, "diffs": [], "all": []} for opts in OPTIONS}
    for (path, opts), (want_text, got_text) in zip(jobs, texts):
        if path in unread:
            continue
        name = os.path.relpath(path)
        got = collections.defaultdict(list)
        for slot, lines in blocks(got_text):
            got[slot].append(lines)
        seen = collections.Counter()
        result = results[opts]
        # A slot posted twice is two functions; the nth copy meets the nth.
        for slot, want in blocks(want_text):
            copies = got[slot]
            mine = copies[seen[slot]] if seen[slot] < len(copies) else []
            seen[slot] += 1
            result["total"] += 1
            at = first_difference(want, mine)
            if at is None:
                result["equal"] += 1
                continue
            lspci_line = want[at] if at < len(want) else "(no more lines)"
            our_line = mine[at] if at < len(mine) else "(no more lines)"
            key = group(want, at) if at < len(want) else "extra line: " + group(mine, at)
            result["diffs"].append((name, slot, at + 1, lspci_line, our_line, key, path))
            result["all"].append(every_difference(want, mine))
        for slot, copies in got.items():
            for extra in copies[seen[slot]:]:
                result["total"] += 1
                result["diffs"].append((name, slot, 1, "(no such function)", extra[0], "function lspci does not list", path))
                result["all"].append({"function lspci does not list"})
    return results


def expected(list_path):
    """The listed differences: {(dump path, slot, option): reason}, where an
    option of * stands for each, and the number of the line that names it."""
    entries = {}
    with open(list_path) as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split(None, 3)
            if len(fields) < 4:
                raise SystemExit("%s:%d: want FILE SLOT OPTION REASON" % (list_path, number))
            name, slot, option, reason = fields
            path = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(list_path)), name))
            known = [o.replace(" ", "") for o in OPTIONS]
            if option != "*" and option not in known:
                raise SystemExit("%s:%d: option %s is none of * %s" % (list_path, number, option, " ".join(known)))
            for opts in OPTIONS if option == "*" else [OPTIONS[known.index(option)]]:
                entries[(path, slot, opts)] = (reason, number)
    return entries


def test(results, list_path=None):
    listed = expected(list_path) if list_path else {}
    met = set()
    failed = False
    for opts, result in results.items():
        for name, slot, line_no, lspci_line, our_line, _, path in result["diffs"]:
            entry = (os.path.normpath(os.path.abspath(path)), slot, opts)
            if entry in listed:
                met.add(entry)
                print("expected %s %s %s, line %d: %s" % (opts, name, slot, line_no, listed[entry][0]))
                continue
            failed = True
            print("FAIL %s %s %s, line %d:" % (opts, name, slot, line_no))
            print("  lspci:    %r" % lspci_line)
            print("  pcitable: %r" % our_line)
    # A listed difference that is gone must leave the list, so that it only
    # ever names what still differs.
    for entry in sorted(set(listed) - met, key=lambda e: listed[e][1]):
        failed = True
        print("FAIL %s:%d lists %s %s %s, which no longer differs" %
              (list_path, listed[entry][1], entry[2], os.path.relpath(entry[0]), entry[1]))
    for opts, result in results.items():
        as_listed = sum(1 for d in result["diffs"]
                       if (os.path.normpath(os.path.abspath(d[6])), d[1], opts) in listed)
        print("%s: %d of %d functions equal, %d more differ as listed" %
              (opts, result["equal"], result["total"], as_listed))
    if not any(r["total"] for r in results.values()):
        print("no function compared")
        return 1
    return 1 if failed else 0


def report(results, top=30):
    files = len({d[0] for r in results.values() for d in r["diffs"]})
    print("pcitable -F against lspci -F, each function's whole block, same pci.ids")
    print()
    for opts, result in results.items():
        total = result["total"] or 1
        print("%-8s %5.1f%% of functions equal (%d of %d)" %
              (opts, 100.0 * result["equal"] / total, result["equal"], result["total"]))
    print("(%d dump files hold a difference)" % files)
    for opts, result in results.items():
        groups = collections.Counter(d[5] for d in result["diffs"])
        if not groups:
            continue
        print()
        print("== %s: first differing line, grouped (functions, group, one example) ==" % opts)
        for key, count in groups.most_common(top):
            name, slot, line_no, lspci_line, our_line = next(d for d in result["diffs"] if d[5] == key)[:5]
            print("%5d  %s" % (count, key))
            print("         e.g. %s %s, line %d" % (name, slot, line_no))
            print("           lspci:    %s" % lspci_line.strip())
            print("           pcitable: %s" % our_line.strip())
        if len(groups) > top:
            rest = sum(c for _, c in groups.most_common()[top:])
            print("%5d  in %d other groups" % (rest, len(groups) - top))
    # Behind the first difference hide others; this counts every group a
    # function differs in, so the work left after the first fix shows too.
    for opts, result in results.items():
        everywhere = collections.Counter(k for keys in result["all"] for k in keys)
        if not everywhere:
            continue
        print()
        print("== %s: every differing line, grouped (functions with a difference there) ==" % opts)
        for key, count in everywhere.most_common(2 * top):
            print("%5d  %s" % (count, key))
        if len(everywhere) > 2 * top:
            print("       and %d other groups" % (len(everywhere) - 2 * top))
    return 0


def main(argv):
    mode = test
    if argv[:1] == ["--report"]:
        mode, argv = report, argv[1:]
    list_path = None
    if argv[:1] == ["--expect"] and len(argv) > 1:
        list_path, argv = argv[1], argv[2:]
        if mode is report:
            print("--expect is for the test, not --report", file=sys.stderr)
            return 2
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    pcitable, ids, paths = argv[0], argv[1], argv[2:]
    if subprocess.run(["sh", "-c", "command -v lspci"], stdout=subprocess.DEVNULL).returncode != 0:
        print("SKIP: lspci is missing (pciutils)")
        return 77
    results = compare(pcitable, ids, list(dumps(paths)))
    return report(results) if mode is report else test(results, list_path)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
