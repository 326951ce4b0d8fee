"""The simulated controller as a child process, and profiles for it, for the benchmark and soak
scripts."""
import os
import subprocess
import tempfile


class Simulator:
    """Starts s7sim on a free loopback port with the given config text; stops it on exit."""

    def __init__(self, binary, config=""):
        self._binary = binary
        self._config = config
        self.process = None
        self.address = None

    def __enter__(self):
        fd, self._config_path = tempfile.mkstemp(prefix="s7sim-", suffix=".cfg")
        with os.fdopen(fd, "w") as f:
            f.write(self._config)
        self.process = subprocess.Popen([self._binary, "--port", "0", "--config", self._config_path],
                                        stdout=subprocess.PIPE)
        port = int(self.process.stdout.readline())
        self.address = "127.0.0.1:%d" % port
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=10)
        os.unlink(self._config_path)


def profile(address, entry_lines):
    """A profile for the controller at address with the given entry lines, CR LF line ends."""
    header = [
        "IP-Addr....: " + address,
        "SPS-Rack...: 0",
        "SPS-Slot...: 2",
        "SPS-Type...: S7-300",
        "SPS-Profile: Bench",
        "Description: Benchmark",
    ]
    return "\r\n".join(header + entry_lines) + "\r\n"
