#!/usr/bin/env python3
"""A real Nagios 4 runs the sensor through the command definition of docs/nagios.md.

Installs the build into a temporary plugin site (plugin_site.py), writes a Nagios 4
configuration into the same temporary directory (its own nagios.cfg with private status,
command, check result and perfdata files, a resource file whose $USER1$ is the plugin
directory) holding the page's `define command` block as the page writes it and one service
per case, and starts `nagios4` as a child of this test, as the user running the test. It forces
every service's check through the command file (SCHEDULE_FORCED_SVC_CHECK: the sensor really
runs), then reads each state, text, long text and performance data back from the status file,
and each service's line of the perfdata file, whose fields are separated by TABs.

Cases: the states OK, WARNING, CRITICAL and UNKNOWN; two keywords in $ARG3$; no keywords and a
filter that matches nothing (the sensor's UNKNOWN for a run that reads nothing); a TAB in
channel names.

Exits 77 (skipped) when nagios4 is not installed.
Usage: nagios4_test.py SOURCE_DIR BUILD_DIR
"""
import getpass
import grp
import os
import re
import subprocess
import sys
import time

# The shared module is imported from the source tree, which stays as it is: no bytecode files.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import plugin_site  # noqa: E402

SOURCE, BUILD = sys.argv[1], sys.argv[2]
NAGIOS = "/usr/sbin/nagios4"
HOST = "boiler-plc"
# The perfdata file's fields, as Debian's nagios.cfg writes them.
PERFDATA_TEMPLATE = ("[SERVICEPERFDATA]\t$TIMET$\t$HOSTNAME$\t$SERVICEDESC$\t$SERVICEEXECUTIONTIME$\t"
                     "$SERVICELATENCY$\t$SERVICEOUTPUT$\t$SERVICEPERFDATA$")


def nagios_cfg(base, user, group):
    settings = {
        "log_file": f"{base}/nagios.log", "cfg_file": f"{base}/objects.cfg",
        "resource_file": f"{base}/resource.cfg", "object_cache_file": f"{base}/objects.cache",
        "precached_object_file": f"{base}/objects.precache", "status_file": f"{base}/status.dat",
        "status_update_interval": "1", "nagios_user": user, "nagios_group": group,
        "check_external_commands": "1", "command_file": f"{base}/nagios.cmd",
        "query_socket": f"{base}/nagios.qh", "lock_file": f"{base}/nagios.lock",
        "temp_file": f"{base}/nagios.tmp", "temp_path": base,
        "check_result_path": f"{base}/checkresults", "check_result_reaper_frequency": "1",
        "retain_state_information": "0", "use_syslog": "0", "enable_notifications": "0",
        "enable_flap_detection": "0", "check_for_updates": "0", "service_check_timeout": "60",
        "process_performance_data": "1", "service_perfdata_file": f"{base}/service-perfdata",
        "service_perfdata_file_template": PERFDATA_TEMPLATE, "service_perfdata_file_mode": "a",
        # Debian's setting; it concerns only the output macros of commands run by Nagios.
        "illegal_macro_output_chars": "`~$&|'\"<>",
    }
    return "".join(f"{key}={value}\n" for key, value in settings.items())


def objects_cfg(section, cases, sensor_dir):
    parts = [plugin_site.nagios_command(section),  # as the page writes it
             "define command {\n  command_name check_nothing\n  command_line /bin/true\n}\n",
             "define timeperiod {\n  timeperiod_name always\n  alias always\n}\n",
             "define contact {\n  contact_name nobody\n  host_notifications_enabled 0\n"
             "  service_notifications_enabled 0\n  host_notification_period always\n"
             "  service_notification_period always\n  host_notification_options n\n"
             "  service_notification_options n\n  host_notification_commands check_nothing\n"
             "  service_notification_commands check_nothing\n}\n",
             f"define host {{\n  host_name {HOST}\n  check_command check_nothing\n"
             "  max_check_attempts 1\n  active_checks_enabled 0\n  contacts nobody\n}\n",
             "define service {\n  name generic-service\n  register 0\n  max_check_attempts 1\n"
             "  check_interval 60\n  retry_interval 60\n  check_period always\n  contacts nobody\n}\n"]
    for name, profile, keywords, _ in cases:
        arguments = [sensor_dir, profile, " ".join(keywords or [])]
        parts.append(f"define service {{\n  use generic-service\n  host_name {HOST}\n"
                     f"  service_description {name}\n  check_command check_kelvarn!{'!'.join(arguments)}\n}}\n")
    return "".join(parts)


def status_of_services(path):
    """service_description -> the servicestatus block's fields from the status file."""
    services = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for block in re.findall(r"^servicestatus \{\n(.*?)^\t\}", text, re.M | re.S):
        fields = dict(line.strip("\t").split("=", 1) for line in block.splitlines() if "=" in line)
        services[fields["service_description"]] = fields
    return services


def perfdata_items(perfdata):
    """The items of a performance data string: blanks separate them, except in a quoted label."""
    return re.findall(r"(?:'[^']*'|[^\s'])\S*", perfdata)


def forced_status(base, names, started, log):
    """Forces every service's check through the command file and waits for the status file to
    show results of checks that ran after `started`, for at most 90 s."""
    with open(f"{base}/nagios.cmd", "w") as command_file:
        for name in names:
            command_file.write(f"[{int(started)}] SCHEDULE_FORCED_SVC_CHECK;{HOST};{name};{int(started)}\n")
    deadline = time.time() + 90
    while time.time() < deadline:
        time.sleep(0.5)
        if not os.path.exists(f"{base}/status.dat"):
            continue
        services = status_of_services(f"{base}/status.dat")
        if all(int(services.get(name, {}).get("last_check", 0)) >= int(started) for name in names):
            return services
    with open(log, errors="replace") as f:
        raise SystemExit("Nagios did not show every forced check within 90 s:\n" + f.read()[-3000:])


def wait_for_command_file(base, daemon, log):
    deadline = time.time() + 30
    while not os.path.exists(f"{base}/nagios.cmd"):
        if daemon.poll() is not None or time.time() > deadline:
            with open(log, errors="replace") as f:
                raise SystemExit(f"nagios4 did not start (exit {daemon.poll()}):\n{f.read()[-3000:]}")
        time.sleep(0.1)


def check_perfdata_file(base, cases):
    """Each service with performance data has a perfdata file line of exactly the template's
    fields, holding the expected performance data."""
    problems, lines = [], {}
    with open(f"{base}/service-perfdata", encoding="utf-8", errors="replace") as f:
        for line in f.read().splitlines():
            fields = line.split("\t")
            if len(fields) > 3:
                lines[fields[3]] = fields
    fields_wanted = PERFDATA_TEMPLATE.count("\t") + 1
    for name, _, _, expected in cases:
        if not expected.perfdata:
            continue
        fields = lines.get(name)
        perfdata = " ".join(expected.perfdata)
        if fields is None or len(fields) != fields_wanted or fields[-1] != perfdata:
            problems.append(f"{name}: perfdata file line {fields!r}, expected {fields_wanted} fields "
                            f"ending in {perfdata!r}")
    return problems


def main():
    if not os.access(NAGIOS, os.X_OK):
        print("SKIPPED: nagios4 is not installed (scripts/install-deps.sh test installs nagios4-core)")
        return 77
    with plugin_site.open_site(SOURCE, BUILD, "nagios4") as site:
        cases = plugin_site.monitor_cases(site.sensor_dir)
        base = os.path.join(site.tmp, "nagios4")
        os.makedirs(f"{base}/checkresults")
        with open(f"{base}/nagios.cfg", "w") as f:
            f.write(nagios_cfg(base, getpass.getuser(), grp.getgrgid(os.getgid()).gr_name))
        with open(f"{base}/resource.cfg", "w") as f:
            f.write(f"$USER1$={site.plugins}\n")
        with open(f"{base}/objects.cfg", "w") as f:
            f.write(objects_cfg(plugin_site.nagios_page(SOURCE), cases, site.sensor_dir))

        log = f"{base}/daemon.out"
        daemon = None
        try:
            with open(log, "w") as out:
                daemon = subprocess.Popen([NAGIOS, f"{base}/nagios.cfg"], stdout=out, stderr=subprocess.STDOUT,
                                          env=site.env, cwd="/", start_new_session=True)
            wait_for_command_file(base, daemon, log)
            services = forced_status(base, [name for name, *_ in cases], time.time(), log)
        finally:
            plugin_site.stop(daemon)
        problems = site.problems
        for name, _, _, expected in cases:
            fields = services[name]
            long_output = fields["long_plugin_output"]
            long_lines = long_output.split("\\n") if long_output else []
            problems += plugin_site.compare(name, expected, int(fields["current_state"]),
                                            fields["plugin_output"], long_lines,
                                            perfdata_items(fields["performance_data"]))
        problems += check_perfdata_file(base, cases)
    return plugin_site.report(problems, f"{len(cases)} services checked by Nagios 4")


if __name__ == "__main__":
    sys.exit(main())
