"""What the tests of the installed programs share: the simulated controller of the example
profile, a profile pointed at it, the Nagios command of docs/nagios.md, runs as another user,
and the exporter started as its systemd unit starts it.

The tests run as root (they install the package, or run the documents' lines in a private copy of
the system) and reach nothing but loopback: every profile a check runs is pointed at the
simulated controller first.
"""
import os
import re
import shlex
import signal
import subprocess
import sys
import urllib.error
import urllib.request

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "nagios"))
import plugin_site  # noqa: E402

# The monitors' user on Debian (Nagios 4 and Icinga 2 alike) and the exporter's.
MONITOR_USER = "nagios"
SENSOR_USER = "kelvarn"


class Failures(list):
    """The problems a test found, as messages."""

    def expect(self, condition, what):
        if not condition:
            self.append(what)
        return condition


def start_sim(source, build):
    """Starts the simulated controller of examples/Plant1.Prf on a free loopback port; returns
    (process, "127.0.0.1:PORT")."""
    sim = subprocess.Popen([os.path.join(build, "bin", "s7sim"), "--port", "0", "--config",
                            os.path.join(source, "examples", "plant1-sim.cfg")],
                           stdout=subprocess.PIPE, text=True)
    return sim, "127.0.0.1:%d" % int(sim.stdout.readline().split()[-1])


def stop(process):
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def point_at(profile, address):
    """Rewrites the profile's IP-Addr line to the simulated controller's address."""
    with open(profile, encoding="latin-1", newline="") as f:
        text = f.read()
    text, count = re.subn(r"^IP-Addr\.\.\.\.: [^\r\n]*", "IP-Addr....: " + address, text, flags=re.M)
    if count != 1:
        raise SystemExit(f"{profile} has no IP-Addr line to point at the simulated controller")
    with open(profile, "w", encoding="latin-1", newline="") as f:
        f.write(text)


def as_user(user, argv, env=None, timeout=60):
    """Runs argv as USER with that user's groups, as a monitor's new process has them, from /."""
    return subprocess.run(["runuser", "-u", user, "--"] + argv, cwd="/", env=env,
                          capture_output=True, text=True, timeout=timeout)


def nagios_check(source, plugins, sensor_dir, profile, keywords="Scan=All", user=MONITOR_USER):
    """Runs the Nagios command line of docs/nagios.md as Nagios runs it (macros replaced, through
    /bin/sh) as USER; returns the completed process."""
    section = plugin_site.nagios_page(source)
    command_line = re.search(r"^ +command_line +(.+)$", plugin_site.nagios_command(section), re.M).group(1)
    line = (command_line.replace("$USER1$", plugins).replace("$ARG1$", sensor_dir)
            .replace("$ARG2$", profile).replace("$ARG3$", keywords))
    return as_user(user, ["/bin/sh", "-c", line], env=clean_environment())


def clean_environment():
    """An environment without the sensor's variables and with the system's PATH."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("KELVARN_") and k != "LD_LIBRARY_PATH"}
    env["PATH"] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
    return env


def unit_settings(unit_file):
    """The [Service] settings of a systemd unit: name -> list of values."""
    settings, section = {}, None
    with open(unit_file, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                section = line
            elif section == "[Service]" and "=" in line and not line.startswith("#"):
                name, value = line.split("=", 1)
                settings.setdefault(name, []).append(value)
    return settings


def start_exporter_as_unit(unit_file):
    """Starts the exporter as the unit says (its user and group, environment and command), on a
    free loopback port in place of the unit's: nothing else on the machine may lose its port.
    Returns (process, "127.0.0.1:PORT")."""
    settings = unit_settings(unit_file)
    argv = shlex.split(settings["ExecStart"][0])
    argv = [re.sub(r"^127\.0\.0\.1:\d+$", "127.0.0.1:0", word) for word in argv]
    env = clean_environment()
    for assignment in settings.get("Environment", []):
        name, value = assignment.split("=", 1)
        env[name] = value
    command = ["setpriv", "--reuid", settings["User"][0], "--regid", settings["Group"][0],
               "--init-groups", "--"] + argv
    exporter = subprocess.Popen(command, cwd="/", env=env, stdout=subprocess.PIPE, text=True,
                                start_new_session=True)
    line = exporter.stdout.readline()
    match = re.search(r"(127\.0\.0\.1:\d+)", line)
    if not match:
        stop(exporter)
        raise SystemExit(f"the exporter did not start: {line!r}")
    return exporter, match.group(1)


def stop_exporter(exporter):
    """SIGTERM, as systemd stops it; returns its exit code."""
    exporter.send_signal(signal.SIGTERM)
    try:
        return exporter.wait(timeout=60)
    except subprocess.TimeoutExpired:
        os.killpg(exporter.pid, signal.SIGKILL)
        exporter.wait()
        return None


def http_get(url, timeout=30):
    try:
        with urllib.request.urlopen(url, timeout=timeout) as answer:
            return answer.status, answer.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode("utf-8", "replace")


def report(failures, summary):
    for failure in failures:
        print(failure)
    print(f"{summary}: {len(failures)} problems")
    return 1 if failures else 0
