#!/usr/bin/env python3
"""The Debian package, installed on this machine as an administrator installs it, used, removed
and purged.

Installs BUILD_DIR/kelvarn_*.deb with apt-get (as root), checks what it put where and with which
owner and mode, the user kelvarn and the group that the monitors' user nagios joined (also
through the trigger a monitor installed later fires), runs the Nagios command of docs/nagios.md as
the user nagios, and a probe of the exporter started as its unit starts it (as the user kelvarn,
on a free port: systemd need not run here); a user outside the group cannot read the sensor
directory.
Then removes the package (the configuration stays) and purges it (the configuration goes), with
dpkg (readme_shell_test.py runs the documents' apt lines for both).

The machine is left as it was found, also after a failure: the package purged, the test's profile
removed, and the user and group kelvarn deleted when they did not exist before. The test refuses
to run where kelvarn is installed already or /etc/kelvarn exists, and skips (77) where the
monitors' user nagios does not exist (scripts/install-deps.sh monitors) or it is not root.

Usage: package_test.py SOURCE_DIR BUILD_DIR
"""
import glob
import grp
import os
import pwd
import stat
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installed  # noqa: E402

SOURCE, BUILD = sys.argv[1], sys.argv[2]
SENSOR_DIR = "/etc/kelvarn"
PLUGINS = "/usr/lib/nagios/plugins"
UNIT = "/lib/systemd/system/kelvarn-exporter.service"
PROGRAMS = ["/usr/bin/kelvarn", "/usr/bin/kelvarn-exporter", "/usr/bin/prfcheck", "/usr/bin/s7read"]
CONFFILES = [SENSOR_DIR + "/Kelvarn.Dialect", SENSOR_DIR + "/Plant1.Prf"]
# The systemd enablement deb-systemd-helper records, with or without a running systemd.
ENABLED_LINK = "/etc/systemd/system/multi-user.target.wants/kelvarn-exporter.service"
TEST_PROFILE = SENSOR_DIR + "/PackageTest.Prf"

failures = installed.Failures()
expect = failures.expect


def apt_get(*args):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    return subprocess.run(["apt-get", "-y", "--no-install-recommends", *args], env=env,
                          capture_output=True, text=True, timeout=300)


def dpkg(*args):
    return subprocess.run(["dpkg", *args], capture_output=True, text=True, timeout=300)


def package_status():
    run = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "kelvarn"], capture_output=True, text=True)
    return run.stdout if run.returncode == 0 else "not known"


def exists(name, database):
    try:
        database(name)
        return True
    except KeyError:
        return False


def groups_of(user):
    return subprocess.run(["id", "-Gn", user], capture_output=True, text=True).stdout.split()


def check_installed():
    for program in PROGRAMS:
        expect(os.access(program, os.X_OK), f"{program} was not installed")
    library = "/usr/lib/kelvarn/libDrovik.so"
    expect(os.path.isfile(library), f"{library} was not installed")
    expect(os.path.realpath(PLUGINS + "/kelvarn") == "/usr/bin/kelvarn",
           f"the plugin link resolves to {os.path.realpath(PLUGINS + '/kelvarn')}")
    expect(os.path.isfile(UNIT), f"{UNIT} was not installed")
    expect(os.path.islink(ENABLED_LINK), "the exporter's service was not enabled")
    conffiles = subprocess.run(["dpkg-query", "-W", "-f=${Conffiles}", "kelvarn"],
                               capture_output=True, text=True).stdout
    for conffile in CONFFILES:
        expect(conffile in conffiles, f"{conffile} is not a configuration file of the package")
    # The library through the rpath alone, and the version the half install lacked.
    ldd = subprocess.run(["ldd", "/usr/bin/kelvarn"], capture_output=True, text=True).stdout
    expect("/usr/bin/../lib/kelvarn/libDrovik.so" in ldd, f"kelvarn's library: {ldd}")
    run = subprocess.run(["kelvarn", "--version"], capture_output=True, text=True, env=installed.clean_environment())
    expect(run.returncode == 0 and run.stdout.startswith("Kelvarn Ver "), f"kelvarn --version: {run}")

    user = pwd.getpwnam("kelvarn")
    expect(user.pw_uid < 1000 and user.pw_shell.endswith("nologin") and user.pw_dir == "/nonexistent",
           f"the user kelvarn is no system user without shell and home: {user}")
    expect(grp.getgrgid(user.pw_gid).gr_name == "kelvarn", "the user kelvarn's group is not kelvarn")
    expect("kelvarn" in groups_of(installed.MONITOR_USER), "the user nagios is not in the group kelvarn")
    info = os.stat(SENSOR_DIR)
    expect(info.st_uid == 0 and grp.getgrgid(info.st_gid).gr_name == "kelvarn"
           and stat.S_IMODE(info.st_mode) == 0o750,
           f"{SENSOR_DIR}: owner {info.st_uid}, group {info.st_gid}, mode {oct(info.st_mode)}")


def check_trigger():
    """A monitor installed after the package: its files fire the package's trigger, which puts
    the monitor's user into the group again."""
    subprocess.run(["gpasswd", "-d", installed.MONITOR_USER, "kelvarn"], capture_output=True, check=True)
    subprocess.run(["dpkg-trigger", "--no-await", "/etc/nagios4"], check=True)
    run = subprocess.run(["dpkg", "--triggers-only", "kelvarn"], capture_output=True, text=True)
    expect(run.returncode == 0 and "kelvarn" in groups_of(installed.MONITOR_USER),
           f"the trigger of /etc/nagios4 did not put nagios into the group kelvarn: {run.stderr}")


def check_use(address):
    """A check as the user nagios through the command of docs/nagios.md, the same as a user
    outside the group, and a probe of the exporter started as its unit starts it."""
    with open(os.path.join(SENSOR_DIR, "Plant1.Prf"), encoding="latin-1") as f:
        example = f.read()
    with open(TEST_PROFILE, "w", encoding="latin-1") as f:
        f.write(example)
    installed.point_at(TEST_PROFILE, address)

    run = installed.nagios_check(SOURCE, PLUGINS, SENSOR_DIR, "PackageTest.Prf")
    expect(run.returncode == 0 and run.stdout.startswith("S7 OK - Boiler house: 10 values read |"),
           f"the Nagios check as nagios: exit {run.returncode}, {run.stdout!r} {run.stderr!r}")
    run = installed.nagios_check(SOURCE, PLUGINS, SENSOR_DIR, "PackageTest.Prf", user="nobody")
    expect(run.returncode == 3 and "Permission denied" in run.stdout,
           f"a user outside the group kelvarn: exit {run.returncode}, {run.stdout!r}")

    exporter, listen = installed.start_exporter_as_unit(UNIT)
    try:
        status, body = installed.http_get(f"http://{listen}/probe?profile=PackageTest.Prf&keywords=Scan%3DAll")
        expect(status == 200 and 'kelvarn_up{profile="PackageTest.Prf"} 1' in body
               and 'address="MW10",channel="MW10: Speed",unit="rpm"} 300' in body,
               f"the installed exporter's probe: {status} {body[:600]!r}")
    finally:
        code = installed.stop_exporter(exporter)
    expect(code == 0, f"the exporter ended with {code} after SIGTERM")
    os.remove(TEST_PROFILE)


def check_removed():
    run = dpkg("--remove", "kelvarn")
    expect(run.returncode == 0, f"dpkg --remove: {run.stdout}{run.stderr}")
    expect(package_status() == "deinstall ok config-files", f"after remove: {package_status()}")
    for program in PROGRAMS:
        expect(not os.path.exists(program), f"{program} stayed after remove")
    for conffile in CONFFILES:
        expect(os.path.isfile(conffile), f"remove took {conffile}")
    run = dpkg("--purge", "kelvarn")
    expect(run.returncode == 0, f"dpkg --purge: {run.stdout}{run.stderr}")
    expect(package_status() == "not known", f"after purge: {package_status()}")
    expect(not os.path.exists(SENSOR_DIR), f"{SENSOR_DIR} stayed after purge: {os.listdir(SENSOR_DIR) if os.path.isdir(SENSOR_DIR) else ''}")
    expect(not os.path.lexists(ENABLED_LINK), "the service's enablement stayed after purge")
    expect(not os.path.exists("/var/lib/systemd/deb-systemd-helper-enabled/kelvarn-exporter.service.dsh-also"),
           "deb-systemd-helper's record stayed after purge")


def restore(user_existed, group_existed):
    """Leaves the machine as the test found it."""
    if os.path.exists(TEST_PROFILE):
        os.remove(TEST_PROFILE)
    if package_status() != "not known":
        dpkg("--purge", "kelvarn")
    if not user_existed and exists("kelvarn", pwd.getpwnam):
        subprocess.run(["deluser", "--quiet", "--system", "kelvarn"], capture_output=True, check=False)
    if not group_existed and exists("kelvarn", grp.getgrnam):
        subprocess.run(["delgroup", "--quiet", "--system", "kelvarn"], capture_output=True, check=False)
    if os.path.isdir(SENSOR_DIR) and not os.listdir(SENSOR_DIR):
        os.rmdir(SENSOR_DIR)


def main():
    if os.geteuid() != 0:
        print("skipped: installing a package needs root")
        return 77
    if not exists(installed.MONITOR_USER, pwd.getpwnam):
        print("skipped: no user nagios (scripts/install-deps.sh monitors installs Nagios 4 and Icinga 2)")
        return 77
    if package_status() != "not known" or os.path.exists(SENSOR_DIR):
        print(f"kelvarn is installed on this machine ({package_status()}) or {SENSOR_DIR} exists: "
              "the test would replace it; purge it first")
        return 1
    packages = glob.glob(os.path.join(BUILD, "kelvarn_*.deb"))
    if len(packages) != 1:
        print(f"expected one package in {BUILD}, found {packages} (cmake --build BUILD --target package)")
        return 1
    user_existed, group_existed = exists("kelvarn", pwd.getpwnam), exists("kelvarn", grp.getgrnam)
    sim = None
    try:
        run = apt_get("install", os.path.abspath(packages[0]))
        if expect(run.returncode == 0, f"apt-get install: {run.stdout}{run.stderr}"):
            check_installed()
            check_trigger()
            sim, address = installed.start_sim(SOURCE, BUILD)
            check_use(address)
            check_removed()
    finally:
        installed.stop(sim)
        restore(user_existed, group_existed)
    expect(not os.path.exists(SENSOR_DIR), f"{SENSOR_DIR} is left on the machine")
    return installed.report(failures, "package install, use, remove and purge")


if __name__ == "__main__":
    sys.exit(main())
