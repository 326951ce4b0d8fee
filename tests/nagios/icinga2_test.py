#!/usr/bin/env python3
"""A real Icinga 2 runs the sensor through the CheckCommand objects of docs/nagios.md.

Installs the build into a temporary plugin site (plugin_site.py), writes an Icinga 2
configuration into the same temporary directory (its own constants, zone, API listener on
127.0.0.1 with a generated user, check results spooled by the perfdata writer) that includes the
page's CheckCommand and Service objects as the page writes them, and starts `icinga2 daemon`
as a child of this test with private data, log, cache, spool and run directories, as the user
running the test. It then forces every service's check through the API (actions/reschedule-check:
the sensor really runs) and reads each state, text and performance data back through the API, and
the perfdata writer's file lines, whose fields are separated by TABs.

Cases: the states OK, WARNING, CRITICAL and UNKNOWN; keywords as an array (each its own
argument); keywords unset, empty or matching nothing (the sensor's UNKNOWN for a run that reads
nothing); a service without a profile (Icinga's own error for a missing required macro); the
one-line CheckCommand with keywords in one string and as an array; a TAB in channel names.

Exits 77 (skipped) when icinga2 is not installed.
Usage: icinga2_test.py SOURCE_DIR BUILD_DIR
"""
import base64
import getpass
import grp
import json
import os
import shutil
import ssl
import subprocess
import sys
import time
import urllib.error
import urllib.request

# The shared module is imported from the source tree, which stays as it is: no bytecode files.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import plugin_site  # noqa: E402
from plugin_site import READS_NOTHING, BLOCKS_OF_PLANT1, ALL_OF_PLANT1, Result  # noqa: E402

SOURCE, BUILD = sys.argv[1], sys.argv[2]
ICINGA = "/usr/sbin/icinga2"
HOST = "boiler-plc"
NODE = "kelvarn-test"
API_USER = "kelvarn-test"
# The perfdata writer's fields of a service line (its default template).
PERFDATA_FIELDS = ["DATATYPE", "TIMET", "HOSTNAME", "SERVICEDESC", "SERVICEPERFDATA",
                   "SERVICECHECKCOMMAND", "HOSTSTATE", "HOSTSTATETYPE", "SERVICESTATE",
                   "SERVICESTATETYPE"]


def icinga_string(text):
    # Icinga's string literals escape as JSON's do for the ASCII text written here.
    return json.dumps(text)


def services(section, sensor_dir):
    """name -> (Service definition, expected Result) for the page's services and this test's."""
    result = {}
    readme_expected = {"boiler-house": ALL_OF_PLANT1, "boiler-house-blocks": BLOCKS_OF_PLANT1}
    readme_services = plugin_site.icinga_objects(section, "Service")
    if set(readme_services) != set(readme_expected):
        raise SystemExit(f"the Icinga 2 services of docs/nagios.md are {sorted(readme_services)}, "
                         f"this test knows {sorted(readme_expected)}")
    for name, definition in readme_services.items():
        result[name] = (definition, readme_expected[name])

    def add(name, command, variables, expected):
        lines = [f'object Service "{name}" {{', f'  host_name = "{HOST}"', f'  check_command = "{command}"']
        lines += [f"  vars.{key} = {value}" for key, value in variables.items()]
        result[name] = ("\n".join(lines + ["}"]) + "\n", expected)

    for name, profile, keywords, expected in plugin_site.monitor_cases(sensor_dir):
        variables = {"kelvarn_profile": icinga_string(profile)}
        if keywords is not None:
            variables["kelvarn_keywords"] = json.dumps(keywords)
        add(name, "kelvarn", variables, expected)
    add("empty-array", "kelvarn", {"kelvarn_profile": '"Plant1.Prf"', "kelvarn_keywords": "[]"}, READS_NOTHING)
    add("empty-string", "kelvarn", {"kelvarn_profile": '"Plant1.Prf"', "kelvarn_keywords": '""'}, READS_NOTHING)
    add("no-profile", "kelvarn", {"kelvarn_keywords": '[ "Scan=All" ]'},
        Result(3, "Error: Non-optional macro 'kelvarn_profile' used in argument 'profile' is missing.*"))
    add("line-one-string", "kelvarn-line",
        {"kelvarn_profile": '"Plant1.Prf"', "kelvarn_keywords": '"Scan=All DBase,"'}, BLOCKS_OF_PLANT1)
    # The one-line command joins an array into one argument: the filter "All;" reads nothing.
    add("line-array", "kelvarn-line",
        {"kelvarn_profile": '"Plant1.Prf"', "kelvarn_keywords": '[ "Scan=All", " DBase," ]'}, READS_NOTHING)
    return result


def write_config(etc, dirs, plugins, sensor_dir, port, password, section, service_defs):
    files = {
        "constants.conf": (f'const NodeName = "{NODE}"\nconst ZoneName = NodeName\n'
                           f"const PluginDir = {icinga_string(plugins)}\n"),
        "zones.conf": "object Endpoint NodeName { }\nobject Zone ZoneName { endpoints = [ NodeName ] }\n",
        "features.conf": (
            "object CheckerComponent \"checker\" { }\n"
            f'object ApiListener "api" {{\n  bind_host = "127.0.0.1"\n  bind_port = {port}\n}}\n'
            f'object ApiUser "{API_USER}" {{\n  password = {icinga_string(password)}\n'
            '  permissions = [ "*" ]\n}\n'
            'object PerfdataWriter "perfdata" {\n'
            f"  service_perfdata_path = {icinga_string(dirs['spool'] + '/perfdata/service-perfdata')}\n"
            f"  service_temp_path = {icinga_string(dirs['spool'] + '/tmp/service-perfdata')}\n"
            f"  host_perfdata_path = {icinga_string(dirs['spool'] + '/perfdata/host-perfdata')}\n"
            f"  host_temp_path = {icinga_string(dirs['spool'] + '/tmp/host-perfdata')}\n"
            "  rotation_interval = 1s\n}\n"),
        # The page's objects, as the page writes them.
        "kelvarn.conf": "".join(plugin_site.icinga_objects(section, "CheckCommand").values()),
        "services.conf": (f'object Host "{HOST}" {{\n  check_command = "dummy"\n'
                          "  enable_active_checks = false\n"
                          f"  vars.kelvarn_sensor_dir = {icinga_string(sensor_dir)}\n}}\n"
                          + "".join(definition for definition, _ in service_defs.values())),
        "icinga2.conf": "".join(f'include "{name}"\n' for name in
                                ("constants.conf", "zones.conf", "features.conf", "kelvarn.conf",
                                 "services.conf")) + "include <itl>\n",
    }
    for name, text in files.items():
        with open(os.path.join(etc, name), "w") as f:
            f.write(text)


def make_certificate(certs):
    """A self-signed certificate for the node, also its CA: the API listener needs both."""
    key, cert = os.path.join(certs, NODE + ".key"), os.path.join(certs, NODE + ".crt")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-subj", "/CN=" + NODE, "-days", "2", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    shutil.copy(cert, os.path.join(certs, "ca.crt"))
    return cert


class Api:
    def __init__(self, port, password, ca_file):
        self.base = f"https://127.0.0.1:{port}/v1/"
        self.context = ssl.create_default_context(cafile=ca_file)
        self.context.check_hostname = False  # the certificate names the node, not 127.0.0.1
        token = base64.b64encode(f"{API_USER}:{password}".encode()).decode()
        self.headers = {"Accept": "application/json", "Authorization": "Basic " + token}

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method, headers=self.headers)
        with urllib.request.urlopen(request, context=self.context, timeout=10) as reply:
            return json.load(reply)


def wait_for_api(api, daemon, log):
    deadline = time.time() + 60
    while time.time() < deadline:
        if daemon.poll() is not None:
            raise SystemExit(f"icinga2 daemon ended with {daemon.returncode}:\n{read_tail(log)}")
        try:
            api.call("GET", "status/IcingaApplication")
            return
        except (urllib.error.URLError, ConnectionError, ssl.SSLError, TimeoutError):
            time.sleep(0.2)
    raise SystemExit(f"Icinga's API did not answer within 60 s:\n{read_tail(log)}")


def read_tail(path):
    with open(path, errors="replace") as f:
        return "".join(f.readlines()[-40:])


def forced_results(api, names, log):
    """Forces every service's check and returns name -> the check result of a check that ran
    after that; forces again the checks still missing every 10 s, for at most 90 s."""
    started = time.time()
    deadline = started + 90
    results, forced_at = {}, 0.0
    while len(results) < len(names):
        if time.time() > deadline:
            raise SystemExit(f"no check result after 90 s for {sorted(set(names) - set(results))}:\n"
                             f"{read_tail(log)}")
        if time.time() - forced_at >= 10:
            forced_at = time.time()
            missing = " || ".join(f'service.name == "{name}"' for name in names if name not in results)
            api.call("POST", "actions/reschedule-check",
                     {"type": "Service", "filter": missing, "force": True})
        time.sleep(0.3)
        for item in api.call("GET", "objects/services?attrs=name&attrs=last_check_result")["results"]:
            result = item["attrs"]["last_check_result"]
            if result and result["schedule_start"] >= started:
                results[item["attrs"]["name"]] = result
    return results


def perfdata_lines(spool):
    """The perfdata writer's service lines so far, rotated and current: SERVICEDESC -> the line's
    fields (last line of each service)."""
    lines = {}
    for directory in ("perfdata", "tmp"):
        path = os.path.join(spool, directory)
        for name in sorted(os.listdir(path)):
            if name.startswith("service-perfdata"):
                with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
                    for line in f.read().splitlines():
                        fields = line.split("\t")
                        desc = [f[len("SERVICEDESC::"):] for f in fields if f.startswith("SERVICEDESC::")]
                        if desc:
                            lines[desc[0]] = fields
    return lines


def check_perfdata_file(spool, service_defs):
    """Each service with performance data has a line of exactly the template's fields, holding
    the performance data the API shows."""
    problems = []
    deadline = time.time() + 10  # the writer rotates its file every second
    wanted = {name for name, (_, expected) in service_defs.items() if expected.perfdata}
    lines = perfdata_lines(spool)
    while not wanted <= set(lines) and time.time() < deadline:
        time.sleep(0.5)
        lines = perfdata_lines(spool)
    for name in sorted(wanted):
        fields = lines.get(name)
        if fields is None:
            problems.append(f"{name}: no line in the perfdata writer's file")
            continue
        keys = [field.split("::", 1)[0] for field in fields]
        expected_perfdata = " ".join(service_defs[name][1].perfdata)
        if keys != PERFDATA_FIELDS or fields[4] != "SERVICEPERFDATA::" + expected_perfdata:
            problems.append(f"{name}: perfdata file line {fields!r}, expected the fields {PERFDATA_FIELDS} "
                            f"with SERVICEPERFDATA::{expected_perfdata}")
    return problems


def main():
    if not os.access(ICINGA, os.X_OK):
        print("SKIPPED: icinga2 is not installed (scripts/install-deps.sh test installs it)")
        return 77
    with plugin_site.open_site(SOURCE, BUILD, "icinga2") as site:
        section = plugin_site.nagios_page(SOURCE)
        service_defs = services(section, site.sensor_dir)
        dirs = {name: os.path.join(site.tmp, "icinga2", name)
                for name in ("etc", "data", "log", "cache", "spool", "run")}
        for path in list(dirs.values()) + [dirs["data"] + "/certs", dirs["spool"] + "/perfdata",
                                           dirs["spool"] + "/tmp"]:
            os.makedirs(path, exist_ok=True)
        ca_file = make_certificate(dirs["data"] + "/certs")
        api_port, password = plugin_site.free_port(), base64.b32encode(os.urandom(15)).decode()
        write_config(dirs["etc"], dirs, site.plugins, site.sensor_dir, api_port, password, section,
                     service_defs)

        defines = [f"-D{constant}={dirs[key]}" for constant, key in
                   (("ConfigDir", "etc"), ("DataDir", "data"), ("LogDir", "log"), ("CacheDir", "cache"),
                    ("SpoolDir", "spool"), ("InitRunDir", "run"))]
        env = dict(site.env)
        # Icinga runs as the user and group named here; as root it would change to nagios, who
        # cannot enter this test's private directory.
        env["ICINGA2_USER"] = getpass.getuser()
        env["ICINGA2_GROUP"] = grp.getgrgid(os.getgid()).gr_name
        log = os.path.join(dirs["log"], "daemon.out")
        daemon = None
        try:
            with open(log, "w") as out:
                daemon = subprocess.Popen([ICINGA, "daemon", "-c", os.path.join(dirs["etc"], "icinga2.conf")]
                                          + defines, stdout=out, stderr=subprocess.STDOUT, env=env,
                                          cwd="/", start_new_session=True)
            api = Api(api_port, password, ca_file)
            wait_for_api(api, daemon, log)
            results = forced_results(api, list(service_defs), log)
        finally:
            plugin_site.stop(daemon)
        problems = site.problems
        for name, (_, expected) in service_defs.items():
            result = results[name]
            text, *long_lines = result["output"].split("\n")
            # Icinga keeps the status text up to the '|' of the performance data, with the blank
            # before it.
            problems += plugin_site.compare(name, expected, int(result["state"]), text.rstrip(" "),
                                            long_lines, result["performance_data"])
        problems += check_perfdata_file(dirs["spool"], service_defs)
    return plugin_site.report(problems, f"{len(service_defs)} services checked by Icinga 2")


if __name__ == "__main__":
    sys.exit(main())
