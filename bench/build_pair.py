"""Two builds timed side by side in one benchmark run, for the benchmark scripts.

The builds take turns run by run (A B A B ...) against the same simulator and link, so that a
change in the machine's load while the benchmark runs falls on both alike; each row then shows
both medians and their ratio B/A (above 1: B is slower).
"""
import os
import statistics


class Build:
    """A build directory's programs; `tag` names it in the output."""

    def __init__(self, directory, tag):
        self.directory = os.path.abspath(directory)
        self.tag = tag
        self.sensor = os.path.join(self.directory, "bin", "kelvarn")
        self.s7sim = os.path.join(self.directory, "bin", "s7sim")


def builds_of(options):
    """The builds a benchmark runs: BUILD_DIR alone, or --baseline as A and BUILD_DIR as B. The
    simulator is BUILD_DIR's in both cases."""
    build = Build(options.build, "B" if options.baseline else "")
    if not options.baseline:
        return [build]
    return [Build(options.baseline, "A"), build]


def add_arguments(parser):
    parser.add_argument("build", nargs="?", default="build",
                        help="the build directory (default build)")
    parser.add_argument("--baseline", metavar="OTHER_BUILD",
                        help="also time this build, alternating with BUILD_DIR run by run; "
                             "rows show its median (A), BUILD_DIR's (B) and B/A")


def alternating_medians(builds, runs, time_one):
    """The median of `runs` values of time_one(build) for each build, the builds taking turns."""
    times = [[] for _ in builds]
    for _ in range(runs):
        for index, build in enumerate(builds):
            times[index].append(time_one(build))
    return [statistics.median(values) for values in times]


def describe(builds):
    """Lines that name the builds of a side-by-side run; none for one build."""
    if len(builds) < 2:
        return []
    return ["%s = %s" % (build.tag, build.directory) for build in builds] + [
        "runs alternate A B A B ...; ratio = B / A"]
