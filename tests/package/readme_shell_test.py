#!/usr/bin/env python3
"""The documents' shell lines, taken from README.md and docs/*.md and run as an administrator
runs them.

Every shell line of the code blocks of README.md and of every page of docs/ (found as
`shell_lines` describes) must match exactly one row of LINES, and every row at least one line: a
line added, changed or dropped in a document without a row here fails the test. A row says where
its lines run:
  - Story(name): run here, as root, in a private copy of the system's directories (a mount
    namespace with overlays over /etc, /usr, /var and /opt, dropped at the end), in the story's
    order, with the checks between them that show they did what the documents say. `build` in a
    line is the build tree under test;
  - Elsewhere(test): run by that test, which takes the line from here (`build-package`,
    `windows-kit` below);
  - NotRun(why): a line no test here can run, and why.
Lines that show a program's usage (placeholders such as <profile>, [BUILD_DIR] or ...) are usage,
not commands, unless a row claims them. The exporter unit of docs/prometheus.md must also be the
package's file.

The profiles the stories' checks scan are pointed at the simulated controller first: nothing
but loopback is reached.

Usage: readme_shell_test.py SOURCE_DIR BUILD_DIR            the stories (needs the package)
       readme_shell_test.py build-package SOURCE_DIR BUILD_DIR
       readme_shell_test.py windows-kit SOURCE_DIR [CROSS_BUILD_DIR]
           (default: KELVARN_CROSS_BUILD, else SOURCE_DIR/build-win32; skipped where it is not
           configured)
Exit code 77: not root, no mount namespaces, or no user nagios (the monitors are not installed).
"""
import glob
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installed  # noqa: E402

# Programs a document's block may start with that need not be on this machine's PATH.
PROGRAMS = {"kelvarn", "kelvarn-exporter", "prfcheck", "s7read", "s7sim", "apt", "systemctl"}
CRON_LINE = re.compile(r"^([\d*/,-]+\s+){5}(?P<user>[a-z_][\w-]*)\s+(?P<command>.+)$")
USAGE = re.compile(r"<[\w.-]+>|\[[^\]]*\]|(^|\s)\.\.\.(\s|$)")


class Line:
    """One shell line: its document, section and line number, the command, and for a crontab
    line the user that runs it."""

    def __init__(self, document, section, number, command, user=None):
        self.document, self.section, self.number = document, section, number
        self.command, self.user = command, user

    def __repr__(self):
        return f"{self.document} line {self.number} ({self.section}): {self.command}"


def documents(source):
    """(name, text) of README.md and of every page of docs/, the README first."""
    names = ["README.md"] + sorted(os.path.relpath(path, source)
                                   for path in glob.glob(os.path.join(source, "docs", "*.md")))
    texts = []
    for name in names:
        with open(os.path.join(source, name), encoding="utf-8") as f:
            texts.append((name, f.read()))
    return texts


def all_code_blocks(source):
    """(section, first line number, lines) of every document's indented code blocks."""
    return [block for _, text in documents(source) for block in code_blocks(text)]


def code_blocks(text):
    """(section, first line number, lines) for each indented code block, unindented by 4."""
    blocks, section, current, previous_blank = [], "", None, True
    for number, line in enumerate(text.split("\n"), 1):
        if line.startswith("#"):
            section = line.lstrip("# ")
        if current is not None:
            if line.startswith("    ") or not line.strip():
                current[2].append(line[4:])
                continue
            blocks.append(current)
            current = None
        if line.startswith("    ") and previous_blank:
            current = (section, number, [line[4:]])
        previous_blank = not line.strip()
    if current is not None:
        blocks.append(current)
    return blocks


def first_word(command):
    words = command.split()
    while words and re.fullmatch(r"\w+=\S*", words[0]):
        words.pop(0)
    return words[0] if words else ""


def is_program(word, source):
    return (word in PROGRAMS or shutil.which(word) is not None
            or ("/" in word and os.path.isfile(os.path.join(source, word))))


def shell_lines(source):
    """The shell lines of every document (README.md, docs/*.md). A block is a shell block when its
    first line is a command (a program on the PATH, one of the product's, or a file of the tree)
    or a crontab line. In a block that starts with a "$ " prompt only the prompt lines are
    commands (the rest is their output); elsewhere every line is, with a trailing backslash
    joining the next, and comment lines left out."""
    lines = []
    for document, text in documents(source):
        lines += document_shell_lines(source, document, text)
    return lines


def document_shell_lines(source, document, text):
    """The shell lines of one document, as `shell_lines` describes them."""
    lines = []
    for section, first, block in code_blocks(text):
        head = block[0]
        transcript = head.startswith("$ ")
        cron = CRON_LINE.match(head)
        if not (transcript or cron or is_program(first_word(head), source)):
            continue
        pending, start = "", None
        for offset, code in enumerate(block):
            if transcript:
                if code.startswith("$ "):
                    lines.append(Line(document, section, first + offset, code[2:].strip()))
                continue
            if not pending and (not code.strip() or code.strip().startswith("#")):
                continue
            start = first + offset if not pending else start
            pending += code.strip()
            if pending.endswith("\\"):
                pending = pending[:-1] + " "
                continue
            match = CRON_LINE.match(pending)
            if match:
                lines.append(Line(document, section, start, match.group("command"),
                                  match.group("user")))
            else:
                lines.append(Line(document, section, start, pending))
            pending = ""
    return lines


class Story:
    def __init__(self, name):
        self.name = name


class Elsewhere:
    def __init__(self, test):
        self.test = test


class NotRun:
    def __init__(self, why):
        self.why = why


PACKAGE, MANUAL = Story("package"), Story("manual")
BENCHMARKS = NotRun("benchmarks, soak, fuzzing and the differential run take minutes each and "
                    "are not part of the test run")
# The rows, in the order each story runs its lines.
LINES = [
    (r"^bash scripts/demo\.sh$", NotRun("it configures build/ without tests, the tree the tests "
                                        "run from; the end-to-end tests run the same scans")),
    (r"^bash scripts/test\.sh$", NotRun("the test command itself")),
    (r"^cmake --build build --target package$", Elsewhere("package.Build")),
    (r"^apt install \./build/kelvarn_\*\.deb$", PACKAGE),
    (r"^systemctl restart nagios4\b", NotRun("systemd does not run on the test machines; the "
                                              "checks here start as new processes, with the group")),
    (r"^usermod -a -G kelvarn mysite\b", NotRun("names a Checkmk site's user; no Checkmk here")),
    (r"^cp examples/Plant1\.Prf /etc/kelvarn/\S+ && prfcheck /etc/kelvarn/\S+$", PACKAGE),
    (r"^chmod 770 /etc/kelvarn\b", PACKAGE),
    (r"^mkdir -p /etc/kelvarn-prometheus ", PACKAGE),
    (r"^cp /etc/kelvarn/Plant1\.Prf /etc/kelvarn-prometheus/$", PACKAGE),
    (r"^chgrp kelvarn /etc/kelvarn-prometheus ", PACKAGE),
    (r"^install -d -o kelvarn -g kelvarn /var/lib/node_exporter/textfile$", PACKAGE),
    (r"^KELVARN_SENSOR_DIR=/etc/kelvarn-prometheus /usr/bin/kelvarn .* && mv ", PACKAGE),
    (r"^apt remove kelvarn$", PACKAGE),
    (r"^apt purge kelvarn$", PACKAGE),
    (r"^cmake --build build$", MANUAL),
    (r"^cmake --install build --prefix /opt/kelvarn$", MANUAL),
    (r"^useradd --system .* kelvarn$", MANUAL),
    (r"^usermod -a -G kelvarn nagios$", MANUAL),
    (r"^mkdir -p /etc/kelvarn && ", MANUAL),
    (r"^chgrp kelvarn /etc/kelvarn && chmod 750 /etc/kelvarn$", MANUAL),
    (r"^ln -s /opt/kelvarn/bin/kelvarn /usr/lib/nagios/plugins/kelvarn$", MANUAL),
    (r"^sed .* packaging/debian/kelvarn-exporter\.service > /etc/systemd/system/", MANUAL),
    (r"^bash packaging/make_release\.sh \[BUILD_DIR\]$", Elsewhere("package.WindowsKit")),
    (r"^prfcheck Plant1\.Prf$", NotRun("a transcript of a profile with two mistakes, no file of "
                                       "the tree; prfcheck's tests check those findings")),
    (r"^s7read 192\.168\.0\.10 ", NotRun("reads a controller of the plant network; tests reach "
                                         "loopback only, where s7read's tests read the same "
                                         "addresses from the simulated controller")),
    (r"^kelvarn --serve \S+ --web\.config\.file=", Elsewhere("exporter.PrometheusScrapesOverTlsWithBasicAuth")),
    (r"^python3 (bench|tests/differential)/", BENCHMARKS),
    (r"^cmake -S \. -B build-bench ", BENCHMARKS),
    (r"^taskset -c 1 \./build-bench/", BENCHMARKS),
    (r"^fuzz/run_fuzzers\.sh ", BENCHMARKS),
]


def classify(lines):
    """(line -> row, problems): each line's row, and the lines and rows that break the rules."""
    rows, problems, used = {}, [], set()
    for line in lines:
        matching = [i for i, (pattern, _) in enumerate(LINES) if re.search(pattern, line.command)]
        if len(matching) > 1:
            problems.append(f"{line!r} matches several rows: {[LINES[i][0] for i in matching]}")
        elif matching:
            rows[id(line)] = matching[0]
            used.add(matching[0])
        elif not USAGE.search(line.command):
            problems.append(f"{line!r}: no test runs this shell line (a row of LINES in "
                            f"tests/package/readme_shell_test.py says who does, or why none)")
    for i, (pattern, _) in enumerate(LINES):
        if i not in used:
            problems.append(f"no shell line of the documents matches the row {pattern!r}")
    return rows, problems


def the_line(source, pattern):
    """The one line of the documents a row's pattern matches."""
    found = [line for line in shell_lines(source) if re.search(pattern, line.command)]
    if len(found) != 1:
        raise SystemExit(f"expected one line of the documents for {pattern!r}, found {found}")
    return found[0]


def in_tree(command, build):
    """The command with the documents' build tree `build` replaced by the tree under test."""
    return re.sub(r"(?<![\w/.-])(\./)?build(?=/|\s|$)", build, command)


def shell(source, build, command, what, failures, user=None, env=None):
    """Runs a line of the documents through bash from the source tree (as USER: through /bin/sh,
    as cron runs a crontab line); records a failure unless it exits 0."""
    command = in_tree(command, build)
    argv = ["bash", "-c", command] if user is None else ["runuser", "-u", user, "--", "/bin/sh", "-c", command]
    run = subprocess.run(argv, cwd=source, env=env or installed.clean_environment(),
                         capture_output=True, text=True, timeout=600, stdin=subprocess.DEVNULL)
    failures.expect(run.returncode == 0, f"{what}: {command!r} exited {run.returncode}: "
                                         f"{run.stdout[-1500:]}{run.stderr[-1500:]}")
    return run


def mount_private_system(tmp):
    """Puts an overlay over each directory the documents' lines write, in this mount namespace:
    what they write goes to TMP and is gone when the namespace ends."""
    for top in ("/etc", "/usr", "/var", "/opt"):
        layer = os.path.join(tmp, "layer" + top.replace("/", "-"))
        os.makedirs(layer + "/upper")
        os.makedirs(layer + "/work")
        subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                        f"lowerdir={top},upperdir={layer}/upper,workdir={layer}/work", top], check=True)


def story_package(source, build, tmp, failures):
    """The package's way: install, a profile checked as root and read as nagios, a traced run's
    write access, the textfile job, the configurations for many machines, remove, purge."""
    expect = failures.expect
    env = installed.clean_environment()
    apt_config = os.path.join(tmp, "apt.conf")
    with open(apt_config, "w") as f:
        f.write('APT::Get::Assume-Yes "true";\n')
    apt_env = dict(env, DEBIAN_FRONTEND="noninteractive", APT_CONFIG=apt_config)
    run = lambda pattern, **kw: shell(source, build, the_line(source, pattern).command, pattern, failures, **kw)

    run(r"^apt install \./build/kelvarn_", env=apt_env)
    line = run(r"^cp examples/Plant1\.Prf /etc/kelvarn/")
    profile = re.search(r"prfcheck (\S+)$", the_line(source, r"^cp examples/Plant1\.Prf /etc/kelvarn/").command).group(1)
    expect("No findings" in line.stdout, f"prfcheck of {profile}: {line.stdout[-400:]}")
    checked = installed.as_user(installed.MONITOR_USER, ["prfcheck", profile], env=env)
    expect(checked.returncode == 0, f"nagios cannot read {profile}: {checked.stdout[-300:]}{checked.stderr}")
    run(r"^chmod 770 /etc/kelvarn\b")
    trace = installed.as_user(installed.MONITOR_USER, ["touch", "/etc/kelvarn/Profiler.Trc"])
    expect(trace.returncode == 0, f"nagios cannot write a trace after chmod 770: {trace.stderr}")

    # The textfile job: the lines of docs/prometheus.md, then the crontab line run as cron runs it,
    # twice: against the controller, and once it is gone (the file must be replaced then too).
    for pattern in (r"^mkdir -p /etc/kelvarn-prometheus ", r"^cp /etc/kelvarn/Plant1\.Prf /etc/kelvarn-prometheus/$",
                    r"^chgrp kelvarn /etc/kelvarn-prometheus ", r"^install -d -o kelvarn "):
        run(pattern)
    cron = the_line(source, r"^KELVARN_SENSOR_DIR=/etc/kelvarn-prometheus ")
    temporary, textfile = re.search(r"&& mv (\S+) (\S+)$", cron.command).groups()
    sim, address = installed.start_sim(source, build)
    try:
        installed.point_at("/etc/kelvarn-prometheus/Plant1.Prf", address)
        shell(source, build, cron.command, "the textfile job", failures, user=cron.user)
        check_textfile(temporary, textfile, 1, failures)
    finally:
        installed.stop(sim)
    shell(source, build, cron.command, "the textfile job, controller gone", failures, user=cron.user)
    check_textfile(temporary, textfile, 0, failures)

    check_scale_out_configs(source, tmp, failures)
    run(r"^apt remove kelvarn$", env=apt_env)
    expect(not os.path.exists("/usr/bin/kelvarn") and os.path.isfile("/etc/kelvarn/Kelvarn.Dialect"),
           "apt remove: the programs must go, the configuration stay")
    run(r"^apt purge kelvarn$", env=apt_env)
    left = sorted(os.listdir("/etc/kelvarn")) if os.path.isdir("/etc/kelvarn") else []
    expect(left == [os.path.basename(profile)],
           f"apt purge: /etc/kelvarn must keep only the administrator's profile, holds {left}")


def check_textfile(temporary, textfile, up, failures):
    """The textfile job's file: moved into place whole, kelvarn_up as expected, and an exposition
    promtool accepts."""
    with open(textfile, encoding="utf-8") as f:
        exposition = f.read()
    failures.expect(f'kelvarn_up{{profile="Plant1.Prf"}} {up}' in exposition,
                    f"textfile, kelvarn_up {up} expected: {exposition[:400]!r}")
    promtool = subprocess.run(["promtool", "check", "metrics"], input=exposition, capture_output=True, text=True)
    failures.expect(promtool.returncode == 0, f"promtool on the textfile: {promtool.stdout}{promtool.stderr}")
    failures.expect(not os.path.exists(temporary), f"{temporary} stayed")


def check_scale_out_configs(source, tmp, failures):
    """The configurations of the section on many machines: each Prometheus one as
    promtool reads it, the Icinga 2 zones as Icinga 2 validates them (it writes its cache into
    /var, which is private here)."""
    checked = []
    for section, _, block in all_code_blocks(source):
        if section != "Many plants, many machines":
            continue
        text = "\n".join(block).strip() + "\n"
        if block[0] == "scrape_configs:":
            path = os.path.join(tmp, f"prometheus-{len(checked)}.yml")
            argv = ["promtool", "check", "config", path]
        elif block[0].startswith("object Endpoint"):
            # Icinga 2 reads its configuration as its own user, who may read /etc/icinga2.
            path = "/etc/icinga2/readme-zones.conf"
            argv = ["icinga2", "daemon", "-C", "-c", path]
        else:
            continue
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        run = subprocess.run(argv, capture_output=True, text=True)
        failures.expect(run.returncode == 0, f"the configuration {block[0]!r}... of the documents: "
                                             f"{run.stdout[-800:]}{run.stderr[-800:]}")
        checked.append(argv[0])
    failures.expect(sorted(checked) == ["icinga2", "promtool", "promtool"],
                    f"the section on many machines should hold two Prometheus configurations and "
                    f"the Icinga 2 zones; checked: {checked}")


def story_manual(source, build, tmp, failures):
    """The other distributions' way: the prefix install and by hand what the package does; then
    a check as nagios through the plugin link, and the exporter as the edited unit starts it."""
    expect = failures.expect
    # As on a machine that never had the package: a user kelvarn that an earlier install left
    # (Debian keeps system users) goes, in this private copy only.
    subprocess.run(["userdel", "kelvarn"], capture_output=True)
    subprocess.run(["groupdel", "kelvarn"], capture_output=True)
    for pattern, row in LINES:
        if row is MANUAL:
            shell(source, build, the_line(source, pattern).command, pattern, failures)
    unit = "/etc/systemd/system/kelvarn-exporter.service"
    start = installed.unit_settings(unit).get("ExecStart", [""])[0]
    expect(start.startswith("/opt/kelvarn/bin/kelvarn --serve"), f"the unit starts {start!r}")
    sim, address = installed.start_sim(source, build)
    exporter = None
    try:
        shutil.copy("/etc/kelvarn/Plant1.Prf", "/etc/kelvarn/Sim.Prf")
        installed.point_at("/etc/kelvarn/Sim.Prf", address)
        check = installed.nagios_check(source, "/usr/lib/nagios/plugins", "/etc/kelvarn", "Sim.Prf")
        expect(check.returncode == 0 and check.stdout.startswith("S7 OK - Boiler house: 10 values read"),
               f"the Nagios check as nagios: {check.returncode} {check.stdout!r} {check.stderr!r}")
        exporter, listen = installed.start_exporter_as_unit(unit)
        status, body = installed.http_get(f"http://{listen}/probe?profile=Sim.Prf&keywords=Scan%3DAll")
        expect(status == 200 and 'kelvarn_up{profile="Sim.Prf"} 1' in body,
               f"the exporter as the unit starts it: {status} {body[:400]!r}")
    finally:
        if exporter is not None:
            installed.stop_exporter(exporter)
        installed.stop(sim)


STORIES = {"package": story_package, "manual": story_manual}


def run_story(name, source, build, tmp):
    """Inside the private mount namespace: one story."""
    failures = installed.Failures()
    mount_private_system(tmp)
    STORIES[name](source, build, tmp, failures)
    return installed.report(failures, f"story {name}")


def documented_unit_problems(source):
    """The documents' one exporter unit against the package's file."""
    blocks = [block for _, _, block in all_code_blocks(source) if block[0] == "[Unit]"]
    with open(os.path.join(source, "packaging", "debian", "kelvarn-exporter.service"), encoding="utf-8") as f:
        packaged = f.read()
    if len(blocks) != 1 or "\n".join(blocks[0]).strip() + "\n" != packaged:
        return [f"the documents hold {len(blocks)} exporter units; the one unit must be "
                "packaging/debian/kelvarn-exporter.service"]
    return []


def main(argv):
    if argv[0] in ("build-package", "windows-kit"):
        mode, source = argv[:2]
        tree = argv[2] if len(argv) > 2 else os.environ.get("KELVARN_CROSS_BUILD", os.path.join(source, "build-win32"))
        failures = installed.Failures()
        pattern = r"^cmake --build build --target package$" if mode == "build-package" else r"^bash packaging/make_release\.sh "
        command = the_line(source, pattern).command.replace("[BUILD_DIR]", tree)
        if mode == "windows-kit" and not os.path.isfile(os.path.join(tree, "CMakeCache.txt")):
            print(f"skipped: no cross build in {tree} (scripts/test.sh makes it)")
            return 77
        if mode == "build-package":
            for old in glob.glob(os.path.join(tree, "kelvarn_*.deb")):
                os.remove(old)
        shell(source, tree, command, mode, failures)
        return installed.report(failures, mode)
    if argv[0] == "story":
        return run_story(*argv[1:])

    source, build = argv
    lines = shell_lines(source)
    rows, problems = classify(lines)
    problems += documented_unit_problems(source)
    for line in lines:
        row = LINES[rows[id(line)]][1] if id(line) in rows else None
        where = (f"story {row.name}" if isinstance(row, Story) else f"run by {row.test}" if isinstance(row, Elsewhere)
                 else f"not run: {row.why}" if isinstance(row, NotRun) else "usage")
        print(f"{line.document:18.18} {line.number:4} {where:14.14} {line.command[:100]}")
    if problems:
        return installed.report(problems, "shell lines of the documents")
    if os.geteuid() != 0 or not shutil.which("unshare"):
        print("skipped: the stories need root and mount namespaces")
        return 77
    try:
        pwd.getpwnam(installed.MONITOR_USER)
    except KeyError:
        print("skipped: no user nagios (scripts/install-deps.sh monitors)")
        return 77
    for name in STORIES:
        tmp = tempfile.mkdtemp(prefix=f"kelvarn-readme-{name}-")
        try:
            run = subprocess.run(["unshare", "--mount", "--propagation", "private", sys.executable,
                                  os.path.abspath(__file__), "story", name, source, build, tmp],
                                 capture_output=True, text=True, timeout=900)
            print(run.stdout + run.stderr, end="")
            if run.returncode != 0:
                problems.append(f"story {name} failed (exit {run.returncode})")
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
    return installed.report(problems, "shell lines of the documents")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
