"""What the tests of the documented check commands share: a plugin site and the definitions of
docs/nagios.md.

A plugin site is the build installed into a temporary prefix (cmake --install), a plugin
directory that links the installed sensor, a sensor directory (with a blank in its path) holding
the dialect record and the profiles below, and the simulated controller those profiles name.

The profiles, all of one controller:
  Plant1.Prf  MW10 and DB10.DBD4 within their ranges: OK
  Warm.Prf    the same, DB10.DBD4's warn= range fires: WARNING
  Fault.Prf   MW10 and MW20, which the controller refuses (item return code 0x05): CRITICAL
  Tab.Prf     channel names holding a TAB: OK
(Plant2.Prf is missing.) MONITOR_CASES lists what a monitor must show for each of them.
"""
import contextlib
import os
import re
import shutil
import socket
import subprocess
import tempfile

# The controller's memory and fault behind the profiles.
SIM_CONFIG = "set M 10 01 2C\nset DB 10 4 42 A9 00 00\nitem_rc M 20 0x05\n"

_PROFILE_HEADER = ("IP-Addr....: 127.0.0.1:{port}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n"
                   "SPS-Type...: S7-300\r\nSPS-Profile: Plant1\r\nDescription: Boiler house\r\n")
PROFILES = {
    "Plant1.Prf": "* MW10: Speed;rpm;Int\r\n* DB10.DBD4: Boiler temperature;C;Real warn=90 crit=95\r\n",
    "Warm.Prf": "* MW10: Speed;rpm;Int\r\n* DB10.DBD4: Boiler temperature;C;Real warn=80 crit=95\r\n",
    "Fault.Prf": "* MW10: Speed;rpm;Int\r\n* MW20: Level;mm;Int\r\n",
    "Tab.Prf": "* MW10: Feed\tpump;rpm;Int\r\n* DB10.DBD4: Boiler\ttemperature;C;Real\r\n",
}

_WARM_LINE = "WARNING: DB10.DBD4: Boiler temperature = 84.5 C (warn=80)"
_FAULT_LINE = ("MW20: Level - MW-Read: SPS CPU : Address out of range - check start and size, "
               "and switch off optimized block access")


class Result:
    """What a monitor shows of one check: the state, the status text, the long text lines and
    the performance data items. A text ending in '*' is matched as a prefix (a result whose exact
    words the test does not fix)."""

    def __init__(self, state, text, long_lines=(), perfdata=()):
        self.state, self.text = state, text
        self.long_lines, self.perfdata = list(long_lines), list(perfdata)

    def text_matches(self, text):
        if self.text.endswith("*"):
            return text.startswith(self.text[:-1])
        return text == self.text


ALL_OF_PLANT1 = Result(0, "S7 OK - Boiler house: 2 values read",
                       perfdata=["'MW10: Speed'=300;;;;", "'DB10.DBD4: Boiler temperature'=84.5;90;95;;"])
BLOCKS_OF_PLANT1 = Result(0, "S7 OK - Boiler house: 1 value read",
                          perfdata=["'DB10.DBD4: Boiler temperature'=84.5;90;95;;"])
# A run that reads no entry: UNKNOWN with the reason (no Scan= keyword, a filter that matches no
# entry), no performance data.
READS_NOTHING = Result(3, "S7 UNKNOWN - *")


def monitor_cases(sensor_dir):
    """(name, profile, keywords, expected Result) for the checks both monitors run through the
    definitions of docs/nagios.md; keywords None: none given."""
    return [
        ("ok", "Plant1.Prf", ["Scan=All"], ALL_OF_PLANT1),
        ("warning", "Warm.Prf", ["Scan=All"],
         Result(1, "S7 WARNING - Boiler house: 2 values read, " + _WARM_LINE, [_WARM_LINE],
                ["'MW10: Speed'=300;;;;", "'DB10.DBD4: Boiler temperature'=84.5;80;95;;"])),
        ("critical", "Fault.Prf", ["Scan=All"],
         Result(2, "S7 CRITICAL - " + _FAULT_LINE, [_FAULT_LINE], ["'MW10: Speed'=300;;;;"])),
        ("unknown", "Plant2.Prf", ["Scan=All"],
         Result(3, f"S7 UNKNOWN - Error 1006: Profile {sensor_dir}/Plant2.Prf missing...")),
        # Two keywords, each an argument: only the data-block entry is read.
        ("blocks", "Plant1.Prf", ["Scan=All", " DBase,"], BLOCKS_OF_PLANT1),
        ("no-keywords", "Plant1.Prf", None, READS_NOTHING),
        ("filter-matches-nothing", "Plant1.Prf", ["Scan=Tmep"], READS_NOTHING),
        # A TAB in a channel name reaches the performance data as a blank.
        ("tab", "Tab.Prf", ["Scan=All"],
         Result(0, "S7 OK - Boiler house: 2 values read",
                perfdata=["'MW10: Feed pump'=300;;;;", "'DB10.DBD4: Boiler temperature'=84.5;;;;"])),
    ]


def compare(what, result, state, text, long_lines, perfdata):
    """The differences between the Result expected and what a monitor showed, as messages."""
    problems = []
    if state != result.state:
        problems.append(f"{what}: state {state}, expected {result.state} (text {text!r})")
    if not result.text_matches(text):
        problems.append(f"{what}: text {text!r}, expected {result.text!r}")
    if not result.text.endswith("*") and long_lines != result.long_lines:
        problems.append(f"{what}: long text {long_lines!r}, expected {result.long_lines!r}")
    if perfdata != result.perfdata:
        problems.append(f"{what}: performance data {perfdata!r}, expected {result.perfdata!r}")
    return problems


def nagios_page(source):
    """The page on the Nagios-family monitors, docs/nagios.md, from its title on."""
    with open(os.path.join(source, "docs", "nagios.md"), encoding="utf-8") as f:
        page = f.read()
    return page.split("# Monitoring with Nagios, Icinga 2 or Checkmk\n", 1)[1]


def _indented_block(section, opening):
    """The page's indented code block that begins with the line matching `opening`, up to the
    line that closes it (the same indent and '}'), unindented."""
    match = re.search(r"^( +)" + opening + r".*?^\1\}$", section, re.M | re.S)
    indent = len(match.group(1))
    return "\n".join(line[indent:] for line in match.group(0).split("\n")) + "\n"


def nagios_command(section):
    """The page's Nagios `define command` block."""
    return _indented_block(section, r"define command \{")


def icinga_objects(section, kind):
    """The page's Icinga 2 objects of one type (CheckCommand, Service): name -> definition."""
    names = re.findall(r'^ +object ' + kind + r' "([^"]+)" \{$', section, re.M)
    return {name: _indented_block(section, f'object {kind} "{re.escape(name)}" \\{{') for name in names}


def install(source, build, tmp):
    """Installs the build into TMP/prefix and links the sensor into TMP/plugins; returns
    (prefix, plugin directory, problems)."""
    prefix = os.path.join(tmp, "prefix")
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, capture_output=True)
    problems = [f"cmake --install did not put {name}"
                for name in ("bin/kelvarn", "bin/prfcheck", "bin/s7read", "lib/kelvarn/libDrovik.so")
                if not os.path.isfile(os.path.join(prefix, name))]
    plugins = os.path.join(tmp, "plugins")
    os.makedirs(plugins)
    os.symlink(os.path.join(prefix, "bin", "kelvarn"), os.path.join(plugins, "kelvarn"))
    return prefix, plugins, problems


def start_sim(build, tmp):
    """Starts the simulated controller of the profiles; returns (process, port)."""
    config = os.path.join(tmp, "sim.cfg")
    with open(config, "w") as f:
        f.write(SIM_CONFIG)
    sim = subprocess.Popen([os.path.join(build, "bin", "s7sim"), "--port", "0", "--config", config],
                           stdout=subprocess.PIPE)
    return sim, int(sim.stdout.readline().split()[-1])


def make_sensor_dir(tmp, port):
    """Writes the dialect record and the profiles into TMP/"etc kelvarn"; returns its path."""
    sensor_dir = os.path.join(tmp, "etc kelvarn")  # a blank in the path, quoted by the commands
    os.makedirs(sensor_dir)
    with open(os.path.join(sensor_dir, "Kelvarn.Dialect"), "w") as f:
        f.write("Nagios\n")
    for name, entries in PROFILES.items():
        with open(os.path.join(sensor_dir, name), "w", newline="") as f:
            f.write(_PROFILE_HEADER.format(port=port) + entries)
    return sensor_dir


class Site:
    """An open plugin site: tmp (its temporary directory), prefix, plugins, sensor_dir, port (the
    simulated controller's), env (an environment without the sensor's variables and with no path
    file), problems (what the install got wrong)."""


@contextlib.contextmanager
def open_site(source, build, name):
    """Sets up a plugin site in a new temporary directory named after `name`; stops the simulated
    controller and removes the directory when the block ends."""
    site, sim = Site(), None
    site.tmp = tempfile.mkdtemp(prefix=f"kelvarn-{name}-")
    try:
        site.prefix, site.plugins, site.problems = install(source, build, site.tmp)
        site.env = clean_environment(site.tmp)
        sim, site.port = start_sim(build, site.tmp)
        site.sensor_dir = make_sensor_dir(site.tmp, site.port)
        yield site
    finally:
        if sim is not None:
            sim.terminate()
            sim.wait()
        shutil.rmtree(site.tmp, ignore_errors=True)


def report(problems, summary):
    """Prints the problems and the summary line; returns the test's exit code."""
    for problem in problems:
        print(problem)
    print(f"{summary}, {len(problems)} problems")
    return 1 if problems else 0


def clean_environment(tmp):
    """This process's environment without the sensor's variables and with no path file anywhere
    the sensor could look."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("KELVARN_") and k != "LD_LIBRARY_PATH"}
    env["KELVARN_PATH_FILE"] = os.path.join(tmp, "no-path-file")
    return env


def free_port():
    """A TCP port on 127.0.0.1 that nothing listens on now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stop(process):
    """Ends a monitor started in a session of its own, with every process of that session (its
    workers and the checks they run), and waits for it."""
    if process is None:
        return
    for signal, wait in ((15, 20), (9, None)):
        try:
            os.killpg(process.pid, signal)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=wait)
        except subprocess.TimeoutExpired:
            pass
