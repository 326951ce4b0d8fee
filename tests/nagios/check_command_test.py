#!/usr/bin/env python3
"""The README's check commands, run as the monitors run them, against the installed programs.

Installs the build into a temporary prefix (cmake --install), checks that the installed programs
find their library by their rpath alone, links the sensor into a plugin directory, starts the
simulated controller, and runs the Nagios command definition and the Icinga 2 CheckCommand exactly
as the README writes them: the Nagios command line through /bin/sh with the macros replaced as
Nagios replaces them, the Icinga 2 command array and environment with its custom variables. Both
run from an unrelated directory without the path file. Each document must be the expected one,
end with the exit code of its state, and pass the community's parser (check_plugin_output.pl).

Usage: check_command_test.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE, BUILD = sys.argv[1], sys.argv[2]
CHECKER = os.path.join(SOURCE, "tests", "nagios", "check_plugin_output.pl")
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def readme_blocks():
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    section = readme.split("## Monitoring with Nagios, Icinga 2 or Checkmk", 1)[1].split("\n## ", 1)[0]
    command_line = re.search(r"^ +command_line +(.+)$", section, re.M).group(1)
    icinga = re.search(r'^ +object CheckCommand "kelvarn" \{\n(.*?)^ +\}', section, re.M | re.S).group(1)
    return command_line, icinga


def clean_environment(tmp):
    env = {k: v for k, v in os.environ.items() if not k.startswith("KELVARN_") and k != "LD_LIBRARY_PATH"}
    # No path file anywhere the sensor could look.
    env["KELVARN_PATH_FILE"] = os.path.join(tmp, "no-path-file")
    return env


def community_verdict(document, exit_code):
    run = subprocess.run(["perl", CHECKER, str(exit_code)], input=document.encode(), capture_output=True)
    return "" if run.returncode == 0 else run.stderr.decode()


def check_document(what, run, expected, exit_code):
    out = run.stdout.decode()
    expect(out == expected, f"{what}: wrote {out!r}, expected {expected!r} (stderr {run.stderr!r})")
    expect(run.returncode == exit_code, f"{what}: exit code {run.returncode}, expected {exit_code}")
    verdict = community_verdict(out, run.returncode)
    expect(verdict == "", f"{what}: the community parser says {verdict}")


def install(tmp):
    prefix = os.path.join(tmp, "prefix")
    subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True)
    for name in ("bin/kelvarn", "bin/prfcheck", "bin/s7read", "lib/libDrovik.so"):
        expect(os.path.isfile(os.path.join(prefix, name)), f"cmake --install did not put {name}")
    return prefix


def start_sim(tmp):
    config = os.path.join(tmp, "sim.cfg")
    with open(config, "w") as f:
        f.write("set M 10 01 2C\nset DB 10 4 42 A9 00 00\n")
    sim = subprocess.Popen([os.path.join(BUILD, "bin", "s7sim"), "--port", "0", "--config", config],
                           stdout=subprocess.PIPE)
    port = int(sim.stdout.readline().split()[-1])
    return sim, port


def main():
    tmp = tempfile.mkdtemp(prefix="kelvarn-checkcmd-")
    sim = None
    try:
        prefix = install(tmp)
        env = clean_environment(tmp)
        sim, port = start_sim(tmp)

        sensor_dir = os.path.join(tmp, "etc kelvarn")  # a blank in the path, quoted by the command
        os.makedirs(sensor_dir)
        with open(os.path.join(sensor_dir, "Kelvarn.Dialect"), "w") as f:
            f.write("Nagios\n")
        with open(os.path.join(sensor_dir, "Plant1.Prf"), "w") as f:
            f.write(f"IP-Addr....: 127.0.0.1:{port}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n"
                    "SPS-Type...: S7-300\r\nSPS-Profile: Plant1\r\nDescription: Boiler house\r\n"
                    "* MW10: Speed;rpm;Int\r\n"
                    "* DB10.DBD4: Boiler temperature;C;Real warn=80 crit=95\r\n")
        expected = ("S7 WARNING - Boiler house: 2 values read, WARNING: DB10.DBD4: Boiler temperature "
                    "= 84.5 C (warn=80) | 'MW10: Speed'=300;;;; 'DB10.DBD4: Boiler temperature'=84.5;80;95;;\n"
                    "WARNING: DB10.DBD4: Boiler temperature = 84.5 C (warn=80)\n")

        # The installed tools load their library through the rpath alone.
        run = subprocess.run([os.path.join(prefix, "bin", "prfcheck"), os.path.join(sensor_dir, "Plant1.Prf")],
                             cwd="/", env=env, capture_output=True)
        expect(b"warn=80, crit=95" in run.stdout, f"installed prfcheck: {run.stdout!r} {run.stderr!r}")
        run = subprocess.run([os.path.join(prefix, "bin", "s7read"), f"127.0.0.1:{port}", "--rack", "0", "--slot", "2", "--area", "M",
                              "--start", "10", "--size", "2"], cwd="/", env=env, capture_output=True)
        expect(run.returncode == 0 and b"01 2C" in run.stdout.upper(),
               f"installed s7read: {run.returncode} {run.stdout!r} {run.stderr!r}")

        # The monitor's plugin directory holds a link to the installed sensor.
        plugins = os.path.join(tmp, "plugins")
        os.makedirs(plugins)
        os.symlink(os.path.join(prefix, "bin", "kelvarn"), os.path.join(plugins, "kelvarn"))

        command_line, icinga = readme_blocks()
        # Nagios: $USERn$ and $ARGn$ macros replaced, then run by the shell.
        nagios = (command_line.replace("$USER1$", plugins).replace("$ARG1$", sensor_dir)
                  .replace("$ARG2$", "Plant1.Prf").replace("$ARG3$", "Scan=All"))
        run = subprocess.run(["/bin/sh", "-c", nagios], cwd="/", env=env, capture_output=True, timeout=60)
        check_document("Nagios command_line", run, expected, 1)
        # A profile that is not there: UNKNOWN.
        run = subprocess.run(["/bin/sh", "-c", nagios.replace("Plant1.Prf", "Plant2.Prf")], cwd="/",
                             env=env, capture_output=True, timeout=60)
        check_document("Nagios command_line, missing profile", run,
                       f"S7 UNKNOWN - Error 1006: Profile {sensor_dir}/Plant2.Prf missing...\n", 3)

        # Icinga 2: the command array and env with the custom variables of the CheckCommand, the
        # service's variable, and the sensor directory of this test.
        variables = dict(re.findall(r'^\s*vars\.(\w+) = "([^"]*)"', icinga, re.M))
        variables.update(kelvarn_profile="Plant1.Prf", kelvarn_sensor_dir=sensor_dir)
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
    finally:
        if sim is not None:
            sim.terminate()
            sim.wait()
        shutil.rmtree(tmp, ignore_errors=True)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
