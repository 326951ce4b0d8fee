#!/usr/bin/env python3
"""The check commands of docs/nagios.md, run as the monitors run them, against the installed
programs.

Installs the build into a temporary plugin site (plugin_site.py), checks that the installed
programs find their library by their rpath alone, and runs the Nagios command definition and the
one-line Icinga 2 CheckCommand exactly as the page writes them: the Nagios command line through
/bin/sh with the macros replaced as Nagios replaces them, the Icinga 2 command array and
environment with its custom variables. (icinga2_test.py and nagios4_test.py run the page's
definitions in the real monitors.) Both
run from an unrelated directory without the path file. Each document must be the expected one,
end with the exit code of its state, and pass the community's parser (check_plugin_output.pl).

Usage: check_command_test.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import subprocess
import sys

# The shared module is imported from the source tree, which stays as it is: no bytecode files.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import plugin_site  # noqa: E402

SOURCE, BUILD = sys.argv[1], sys.argv[2]
CHECKER = os.path.join(SOURCE, "tests", "nagios", "check_plugin_output.pl")
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def community_verdict(document, exit_code):
    run = subprocess.run(["perl", CHECKER, str(exit_code)], input=document.encode(), capture_output=True)
    return "" if run.returncode == 0 else run.stderr.decode()


def check_document(what, run, expected, exit_code):
    out = run.stdout.decode()
    expect(out == expected, f"{what}: wrote {out!r}, expected {expected!r} (stderr {run.stderr!r})")
    expect(run.returncode == exit_code, f"{what}: exit code {run.returncode}, expected {exit_code}")
    verdict = community_verdict(out, run.returncode)
    expect(verdict == "", f"{what}: the community parser says {verdict}")


def main():
    with plugin_site.open_site(SOURCE, BUILD, "checkcmd") as site:
        failures.extend(site.problems)
        prefix, plugins, sensor_dir, port, env = site.prefix, site.plugins, site.sensor_dir, site.port, site.env
        expected = ("S7 WARNING - Boiler house: 2 values read, WARNING: DB10.DBD4: Boiler temperature "
                    "= 84.5 C (warn=80) | 'MW10: Speed'=300;;;; 'DB10.DBD4: Boiler temperature'=84.5;80;95;;\n"
                    "WARNING: DB10.DBD4: Boiler temperature = 84.5 C (warn=80)\n")

        # The installed tools load their library through the rpath alone.
        run = subprocess.run([os.path.join(prefix, "bin", "prfcheck"), os.path.join(sensor_dir, "Warm.Prf")],
                             cwd="/", env=env, capture_output=True)
        expect(b"warn=80, crit=95" in run.stdout, f"installed prfcheck: {run.stdout!r} {run.stderr!r}")
        run = subprocess.run([os.path.join(prefix, "bin", "s7read"), f"127.0.0.1:{port}", "--rack", "0", "--slot", "2", "--area", "M",
                              "--start", "10", "--size", "2"], cwd="/", env=env, capture_output=True)
        expect(run.returncode == 0 and b"01 2C" in run.stdout.upper(),
               f"installed s7read: {run.returncode} {run.stdout!r} {run.stderr!r}")

        section = plugin_site.nagios_page(SOURCE)
        command_line = re.search(r"^ +command_line +(.+)$", plugin_site.nagios_command(section), re.M).group(1)
        # The one-line Icinga 2 command; the one with an arguments block runs in a real Icinga 2
        # (icinga2_test.py).
        icinga = plugin_site.icinga_objects(section, "CheckCommand")["kelvarn-line"]
        # Nagios: $USERn$ and $ARGn$ macros replaced, then run by the shell.
        nagios = (command_line.replace("$USER1$", plugins).replace("$ARG1$", sensor_dir)
                  .replace("$ARG2$", "Warm.Prf").replace("$ARG3$", "Scan=All"))
        run = subprocess.run(["/bin/sh", "-c", nagios], cwd="/", env=env, capture_output=True, timeout=60)
        check_document("Nagios command_line", run, expected, 1)
        # A profile that is not there: UNKNOWN.
        run = subprocess.run(["/bin/sh", "-c", nagios.replace("Warm.Prf", "Plant2.Prf")], cwd="/",
                             env=env, capture_output=True, timeout=60)
        check_document("Nagios command_line, missing profile", run,
                       f"S7 UNKNOWN - Error 1006: Profile {sensor_dir}/Plant2.Prf missing...\n", 3)

        # Icinga 2: the command array and env with the custom variables of the CheckCommand, the
        # service's variables, and the sensor directory of this test.
        variables = dict(re.findall(r'^\s*vars\.(\w+) = "([^"]*)"', icinga, re.M))
        variables.update(kelvarn_profile="Warm.Prf", kelvarn_keywords="Scan=All", kelvarn_sensor_dir=sensor_dir)
        resolve = lambda text: re.sub(r"\$(\w+)\$", lambda m: variables[m.group(1)], text)
        array = re.search(r"command = \[(.*)\]", icinga).group(1)
        argv = []
        for part in [p.strip() for p in array.split(",")]:
            if part == 'PluginDir + "/kelvarn"':
                argv.append(os.path.join(plugins, "kelvarn"))
            else:
                argv.append(resolve(re.fullmatch(r'"([^"]*)"', part).group(1)))
        icinga_env = dict(env)
        for name, value in re.findall(r'^\s*env\.(\w+) = "([^"]*)"', icinga, re.M):
            icinga_env[name] = resolve(value)
        run = subprocess.run(argv, cwd="/", env=icinga_env, capture_output=True, timeout=60)
        check_document("Icinga 2 CheckCommand", run, expected, 1)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
