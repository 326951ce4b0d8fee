"""Generated cases for the differential run: a sensor directory (dialect record, profile, path
file), a simulated controller's config and the command lines of the sensor, prfcheck and s7read.

A case is made from its seed alone, so a case that shows a difference can be made again by its
seed. The generator reaches the corners a profile can hold: header forms and broken header lines,
entries of every area and width with every type word, unit and threshold form, names with markup
and control characters, long profiles and duplicates, the keywords and dialects, controller
memory that exercises every decoding, and the simulator's faults. Slow faults (replies late near
the 3 s reply timeout, runs that use up the 40 s budget, untraced runs that pause 2 s at their
end) are kept rare so that a few hundred cases take minutes.

The controller's port is only known once the simulator runs: profiles and command lines carry
PORT_MARK, which the runner replaces.
"""
import random

PORT_MARK = b"{port}"

DIALECTS = ["Xml", "Statistic", "ConText", "Nagios"]
TYPE_WORDS = ["Int", "DInt", "Dint", "Bcd", "Real", "Signed", "Unsigned"]
MISSPELT_TYPES = ["real", "REAL", "Reall", "Float", "int", "BCD", "Sign", "Unsigned.", "DINT"]
AREA_KEYWORDS = [" Input,", " Output,", " Merkers,", " DBase,"]
SCAN_WORDS = ["Temp", "Pump", "DB1", "MW", "Zzz", ";Real", "e1"]

# Controller memory that exercises every decoding: BCD digits and letters, signed extremes,
# Reals that are NaN, infinite, denormal, huge, tiny, negative zero and ordinary, bit patterns.
BYTE_VALUES = ["00", "01", "7F", "80", "FF", "1A", "99", "9A", "A0", "55", "AA", "09"]
WORD_VALUES = ["00 00", "FF FF", "80 00", "7F FF", "FF E7", "12 34", "12 AB", "99 99", "A0 00",
               "00 01", "55 AA"]
DWORD_VALUES = [
    "7F C0 00 00", "FF C0 00 00", "7F 80 00 01", "7F 80 00 00", "FF 80 00 00", "00 00 00 01",
    "80 7F FF FF", "7F 7F FF FF", "FF 7F FF FF", "00 80 00 00", "80 00 00 00", "3F 80 00 00",
    "41 AA 66 66", "4E 6E 6B 28", "50 15 02 F9", "2E DB E6 FF", "12 34 56 78", "99 99 99 9A",
    "FF FF FF FF", "7F FF FF FF", "C2 F7 00 00", "44 9A 52 25", "3D CC CC CD", "47 C3 50 00",
    "00 00 00 00", "59 99 99 99", "BF 80 00 01", "4B 18 96 80",
]

NAME_WORDS = ["Temp", "Pump", "Speed", "Level", "Boiler", "Valve", "Druck", "Motor", "Tank"]
NAME_ODDITIES = ["&", "<", ">", "<b>", "&amp;", '"', "'", "=", "\t", "\x01", "\x7f", "\x1b",
                 "\xe4", "\xc3\xa4", "%", "|", "\\", "#", ",", "--", "]]>", ".", "  "]
UNITS = ["", "rpm", "bar", "C", "0.1 C", "%", "s", "ms", "us", "B", "KB", "MB", "TB", "c", "=",
         "a=b", "State", "l/h", "<u>", "&", "\t", "\xb0C", "m3 "]
RANGES = ["10", "10:", "~:10", "10:20", "@10:20", "-5.5:3", "+2", ".5", "5.", "0", "@0:0",
          "~:-1", "-10:", "1000000", "@~:0", "@5:", "0.001:0.002"]
BAD_RANGES = ["abc", ":", "20:10", "@", "~", "10:20:30", "1e3", "", "10..20", "~:~", "@@1:2",
              "1,5", " "]

SIM_FAULTS_MULTI = ["count_plus", "count_minus", "longer", "shorter", "no_fill", "transport_size",
                    "failed_with_size", "over_pdu", "other_ref", "trailing", "close", "silence"]


class Case:
    """One generated case. Byte strings are written as they are; PORT_MARK stands for the port."""

    def __init__(self, seed):
        self.seed = seed
        self.dialect_record = None  # bytes, or None for no record
        self.profile_name = "Plant1.Prf"
        self.profile = None  # bytes, or None for a missing profile
        self.path_file = None  # bytes of the path file, or None for none
        self.install_dirs = []  # (relative directory, dialect record bytes) below the case dir
        self.named_sensor_dir = False  # the sensor directory named in KELVARN_SENSOR_DIR
        self.sim_config = ""
        self.sim_restarts = False  # a fault that counts connections across runs
        self.args = []  # the sensor's arguments (bytes)
        self.prfcheck_args = None  # prfcheck's arguments, or None when it does not run
        self.s7read_args = None  # s7read's arguments, or None when it does not run
        self.notes = []  # what makes the case, for the report
        self.slow = None  # the slow fault of the case, if any (see _slow_kind)


def generate(seed):
    """The case of `seed`."""
    rng = random.Random(seed)
    case = Case(seed)
    case.slow = _slow_kind(rng)
    header = _Header(rng, case)
    entries, addresses = _entries(rng, case)
    case.profile = _profile_bytes(rng, header.lines, entries)
    _sim_config(rng, case, header, addresses)
    _sensor_dir(rng, case)
    _command_lines(rng, case, header, addresses)
    return case


# ----- the profile header -----

class _Header:
    """Header lines and the connection they name, kept for the simulator and s7read."""

    def __init__(self, rng, case):
        self.rack, self.slot = 0, 2
        if rng.random() < 0.1:
            self.rack, self.slot = rng.choice([(0, 1), (0, 0), (1, 3), (7, 31)])
        self.logo = rng.random() < 0.1
        self.local, self.remote = "01.00", "02.00"
        if self.logo and rng.random() < 0.1:
            self.local, self.remote = rng.choice([("10.00", "20.00"), ("01.02", "02.01")])
        self.conn = rng.choice(["PG", "PG", "OP", "S7 Basic", "Simatic", "Panel"])
        if rng.random() < 0.025:
            # Any other first letter names no connection type: the connection fails, and a
            # failed connection costs a run 2 s.
            self.conn = rng.choice(["pg", "X", "Other", ""])
        self.host = b"127.0.0.1:" + PORT_MARK
        roll = rng.random()
        if roll < 0.05:
            self.host = b"localhost:" + PORT_MARK
        elif roll < 0.065:
            self.host = b"127.0.0.1:1"  # nobody listens: the connection is refused
            case.notes.append("refused port")
        self.lines = self._lines(rng, case)

    def _lines(self, rng, case):
        plc_type = "LOGO!" if self.logo else rng.choice(
            ["S7-300", "S7-400", "S7-1200", "S7-1500", "S7 - 300", "S7-300"])
        if not self.logo and rng.random() < 0.03:
            plc_type = rng.choice(["LOGO", "", "logo!"])
        fields = [
            (b"IP-Addr....: ", self.host),
            (b"SPS-Rack...: ", b"%d" % self.rack),
            (b"SPS-Slot...: ", b"%d" % self.slot),
            (b"SPS-Type...: ", plc_type.encode()),
            (b"SPS-ConTyp.: ", self.conn.encode()),
            (b"SPS-Profile: ", rng.choice([b"Plant1", b"", b"Kessel & Co", b"P\t<1>"])),
            (b"Description: ", _description(rng)),
        ]
        if self.logo:
            fields += [(b"SPS-Local..: ", self.local.encode()),
                       (b"SPS-Remote.: ", self.remote.encode())]
        if rng.random() < 0.3:
            rng.shuffle(fields)
        lines = [key + value for key, value in fields]
        if rng.random() < 0.12:
            lines = [_spoil_header(rng, line, case) if rng.random() < 0.2 else line
                     for line in lines]
        if rng.random() < 0.1:
            # A key given twice: the later line counts.
            lines.append(rng.choice(lines))
        return lines


def _description(rng):
    roll = rng.random()
    if roll < 0.4:
        return b"Boiler house"
    parts = [rng.choice(NAME_WORDS) for _ in range(rng.randint(1, 4))]
    text = " ".join(parts).encode()
    for _ in range(rng.randint(1, 4)):
        odd = rng.choice(NAME_ODDITIES).encode("latin-1")
        at = rng.randint(0, len(text))
        text = text[:at] + odd + text[at:]
    if rng.random() < 0.05:
        text = b"x" * rng.choice([200, 1000, 1200])
    return text


def _spoil_header(rng, line, case):
    """A header line as people mistype it: dots, case, blanks, values that are no numbers."""
    key, value = line[:13], line[13:]
    kind = rng.randrange(10)
    if "spoilt header" not in case.notes:
        case.notes.append("spoilt header")
    if kind == 0:
        return key[:11] + b"." + key[11:]  # one dot too many
    if kind == 1:
        return key.lower() + value
    if kind == 2:
        return key[:12] + value  # no blank after the colon
    if kind == 3:
        return line + b" "  # a blank after the value
    if kind == 4:
        return line + b"\t"
    if kind == 5:
        return key + rng.choice([b"x", b"-1", b"99999999999", b"2a", b"", b" 2", b"0x2"])
    if kind == 6:
        return b""  # the line is missing
    if kind == 7:
        return b" " + line
    if kind == 8:
        return key.replace(b":", b";") + value
    return key + value + b" # comment"


# ----- the entries -----

def _entries(rng, case):
    """Entry lines (bytes) and the (area, block, start, width, type) of the well-formed ones."""
    roll = rng.random()
    if case.slow == "late replies":
        count = rng.randint(1, 3)
    elif case.slow == "time budget":
        # Entries 16 bytes apart: one request each in both modes beyond PDU 240's span.
        return [b"* MB%d: Budget %d" % (16 * i, i) for i in range(16)], [
            ("M", None, 16 * i, "B", None) for i in range(16)]
    elif roll < 0.03:
        count = rng.randint(1026, 1100)  # beyond the entry table
        case.notes.append("%d entries" % count)
    elif roll < 0.1:
        count = rng.randint(100, 400)
    elif roll < 0.15:
        count = 0
    else:
        count = rng.randint(1, 40)
    lines, addresses = [], []
    for index in range(count):
        line, address = _entry(rng, index)
        lines.append(line)
        if address is not None:
            addresses.append(address)
    if lines and rng.random() < 0.15:
        # Duplicates, at random places.
        for _ in range(rng.randint(1, 5)):
            lines.insert(rng.randint(0, len(lines)), rng.choice(lines))
    if rng.random() < 0.2:
        lines += _noise_lines(rng)
        rng.shuffle(lines)
    return lines, addresses


def _entry(rng, index):
    area, block, start, width, address = _address(rng)
    name = _name(rng, index)
    tail, type_word = _tail(rng, width)
    separator = b": " if rng.random() < 0.97 else rng.choice([b":", b" : ", b": : "])
    line = b"* " + address + separator + name + tail
    if rng.random() < 0.02:
        line = rng.choice([b"*", b"**", b"* ", b"*\t"]) + line[2:]
    known = None
    if area is not None and width != "X" and (block is None or block >= 0):
        known = (area, block, start, width, type_word)
    elif area is not None and width == "X":
        known = (area, block, start, width, None)
    return line, known


def _address(rng):
    """(area letter, data block or None, start, width letter, address text) of an entry; area is
    None for addresses that are broken on purpose."""
    roll = rng.random()
    start = _start(rng)
    width = rng.choice("BBWWDDX")
    if roll < 0.08:
        return None, None, start, width, rng.choice([
            b"MW 12", b"M10", b"E1", b"DB3.DBX1.8", b"DB.DBW2", b"DB1DBW2", b"DBX4.1", b"QW2",
            b"IW4", b"PW2", b"MWa", b"MW", b"MW1 0", b"", b"MW-1", b"MW99999999999",
            b"DB1.DBW", b"DB1.DBX2", b"DB1.DBX2.3.4", b"DB99999.DBW2", b"DB0.DBB1",
            b"DB70000.DBB1", b"MX1.", b"MX.3", b"EX1.12", b"MB1030", b"DB1.DBD1022",
            b"mw10", b"M W10", b"DB1.DBB-1", b"EB+3", b"DB1.DBX10.3.", b"DB1 .DBW2"])
    if roll < 0.12:
        # A data-block area entry that names no block: it reads the block of the data-block
        # entry before it.
        if width == "X":
            return "D", -1, start, "X", b"DX%d.%d" % (start, rng.randrange(10))
        return "D", -1, start, width, b"D%s%d" % (width.encode(), start)
    area = rng.choice(["E", "A", "M", "DB", "DB", "DB"])
    if area == "DB":
        block = rng.choice([1, 1, 2, 3, 10, 11, 12, 0, 65535])
        if width == "X":
            bit = rng.randrange(8) if rng.random() < 0.9 else rng.choice([8, 9, 12])
            return "D", block, start, "X", b"DB%d.DBX%d.%d" % (block, start, bit)
        return "D", block, start, width, b"DB%d.DB%s%d" % (block, width.encode(), start)
    if width == "X":
        bit = rng.randrange(8) if rng.random() < 0.85 else rng.choice([8, 9, 15, 10])
        return area, None, start, "X", b"%sX%d.%d" % (area.encode(), start, bit)
    return area, None, start, width, b"%s%s%d" % (area.encode(), width.encode(), start)


def _start(rng):
    roll = rng.random()
    if roll < 0.75:
        return rng.randrange(0, 64)
    if roll < 0.9:
        return rng.randrange(64, 400)
    return rng.choice([1018, 1020, 1021, 1022, 1023, 1024, 1030, 4000, 6, 7])


def _name(rng, index):
    words = [rng.choice(NAME_WORDS)] + (["e%d" % index] if rng.random() < 0.7 else [])
    name = " ".join(words).encode()
    if rng.random() < 0.25:
        odd = rng.choice(NAME_ODDITIES).encode("latin-1")
        at = rng.randint(0, len(name))
        name = name[:at] + odd + name[at:]
    roll = rng.random()
    if roll < 0.02:
        name = b""
    elif roll < 0.04:
        name = b"N" * rng.choice([98, 99, 100, 150])
    return name


def _tail(rng, width):
    """The part after the name: unit, type words and thresholds; and the type word read."""
    roll = rng.random()
    type_word = None
    if roll < 0.15:
        return b"", None
    if roll < 0.25:
        return b";" + _unit(rng), None
    if roll < 0.32:
        # The type word in the unit's place.
        type_word = rng.choice(TYPE_WORDS)
        return b";" + type_word.encode() + _thresholds(rng), type_word
    words = []
    for _ in range(1 if rng.random() < 0.85 else rng.randint(2, 3)):
        if rng.random() < 0.1:
            words.append(rng.choice(MISSPELT_TYPES))
        else:
            words.append(rng.choice(TYPE_WORDS))
    if width == "D" and rng.random() < 0.3:
        words = ["Real"]
    type_word = next((w for w in words if w in TYPE_WORDS), None)
    joiner = rng.choice([";", ";", " ;", "; "])
    types = joiner.join(words)
    if rng.random() < 0.05:
        types = types + " "
    tail = b";" + _unit(rng) + b";" + types.encode()
    if rng.random() < 0.4:
        tail += _thresholds(rng)
    if rng.random() < 0.05:
        tail = b";" + _unit(rng) + _thresholds(rng)  # after the unit, with no type word
    if rng.random() < 0.03:
        tail += rng.choice([b";", b";;", b";x;y", b"; trailing"])
    return tail, type_word


def _unit(rng):
    unit = rng.choice(UNITS).encode("latin-1")
    if rng.random() < 0.03:
        unit = b"u" * 120
    return unit


def _thresholds(rng):
    words = []
    for key in ("warn=", "crit="):
        if rng.random() < 0.7:
            form = rng.choice(BAD_RANGES) if rng.random() < 0.15 else rng.choice(RANGES)
            words.append(key + form)
    if rng.random() < 0.1:
        words.append(rng.choice(["warn=1", "crit=5", "Warn=3", "warn =3", "min=2"]))
    rng.shuffle(words)
    separator = " " if rng.random() < 0.9 else rng.choice(["  ", "\t"])
    text = "".join(separator + word for word in words)
    return text.encode()


def _noise_lines(rng):
    """Lines that are neither header nor entry, and near-entries the sensor drops."""
    pool = [b"", b"; a comment", b"*MW12: no blank", b"* MW 12: blank", b"# * MW10: x",
            b"  * MW10: indented", b"*", b"* ", b"\t", b"Anything else", b"* DB3.DBX1.8: bit",
            b"* E0.1: short bit", b"* DBW4: no block", b"* MX1.2", b"* MW10 no colon",
            b"\xef\xbb\xbf* MW2: inner mark", b"* Q1.0: q", b"x" * 1200,
            b"* MW10: " + b"L" * 1100]
    return [rng.choice(pool) for _ in range(rng.randint(1, 6))]


def _profile_bytes(rng, header_lines, entries):
    lines = list(header_lines)
    if rng.random() < 0.1:
        # Header lines among and after the entries: every line is tested for a key.
        for line in header_lines[: rng.randint(1, len(header_lines))]:
            entries.insert(rng.randint(0, len(entries)), line)
    lines += entries
    ending = rng.choice([b"\r\n"] * 6 + [b"\n", b"\r", b"mixed"])
    if ending == b"mixed":
        text = b"".join(line + rng.choice([b"\r\n", b"\n", b"\r"]) for line in lines)
    else:
        text = ending.join(lines) + ending
    if rng.random() < 0.1:
        text = text.rstrip(b"\r\n")  # the last line without its break
    if rng.random() < 0.05:
        text = b"\xef\xbb\xbf" + text  # a byte order mark
    if rng.random() < 0.01:
        text = b""
    return text


# ----- the simulated controller -----

def _sim_config(rng, case, header, addresses):
    lines = []
    if header.logo:
        lines += ["local_tsap 01.00", "remote_tsap 02.00"]
        if rng.random() < 0.3:
            lines.append("tsap_reject close")
    elif (header.rack, header.slot) != (0, 2) or rng.random() < 0.05:
        rack, slot = (header.rack, header.slot) if rng.random() < 0.9 else (0, 1)
        lines += ["rack %d" % rack, "slot %d" % slot]
    lines.append("pdu %d" % rng.choice([240, 240, 480, 960, 64, 128]))
    jobs = rng.choice([1, 1, 1, 1] + list(range(2, 9)))
    if jobs > 1 or rng.random() < 0.2:
        lines.append("parallel_jobs %d" % jobs)
        if rng.random() < 0.4:
            lines.append("out_of_order")
    lines += _memory(rng, addresses)
    lines += _faults(rng, case, addresses)
    case.sim_config = "\n".join(lines) + "\n"


def _memory(rng, addresses):
    """Area sizes, missing and small data blocks, and values at the entries' addresses."""
    sizes = {"E": 1024, "A": 1024, "M": 1024}
    sizes.update(("DB %d" % n, 1024) for n in range(1, 11))
    lines = []
    if rng.random() < 0.1:
        area = rng.choice(["E", "A", "M"])
        sizes[area] = rng.choice([0, 8, 16, 64])
        lines.append("%s %d" % (rng.choice({"E": "EI", "A": "AQ", "M": "M"}[area]), sizes[area]))
    if rng.random() < 0.15:
        block = rng.choice([1, 2, 3])
        lines.append("db %d missing" % block)
        del sizes["DB %d" % block]
    if rng.random() < 0.1:
        block, size = rng.choice([2, 3, 12]), rng.choice([4, 16, 100])
        lines.append("db %d %d" % (block, size))
        sizes["DB %d" % block] = size
    if rng.random() < 0.3:
        lines.append("db 11 missing")
    for area, block, start, width, _ in addresses:
        if rng.random() < 0.5:
            continue
        where = area if area != "D" else "DB %d" % (block if block >= 0 else 1)
        values = {"B": BYTE_VALUES, "X": BYTE_VALUES, "W": WORD_VALUES, "D": DWORD_VALUES}[width]
        value = rng.choice(values)
        if start + len(value.split()) <= sizes.get(where, 0):
            lines.append("set %s %d %s" % (where, start, value))
    return lines


def _faults(rng, case, addresses):
    lines = []
    if rng.random() < 0.1:
        lines.append(rng.choice(["clock invalid", "clock error", "clock 1990-01-01 00:00:00",
                                 "clock 2089-12-31 23:59:59.999", "clock 2024-02-29 12:30:00.050"]))
    if rng.random() < 0.04:
        lines.append("access_denied")
    if addresses and rng.random() < 0.25:
        for _ in range(rng.randint(1, 4)):
            area, block, start, _, _ = rng.choice(addresses)
            where = area if area != "D" else "DB %d" % max(block, 1)
            lines.append("item_rc %s %d %s" % (where, max(0, start + rng.randrange(-2, 3)),
                                              rng.choice(["0x03", "0x05", "0x06", "0x07",
                                                          "0x0A", "0x01"])))
    if rng.random() < 0.06:
        lines.append("single_item_reads")
    if rng.random() < 0.2:
        lines.append("multi_item_reply " + rng.choice(SIM_FAULTS_MULTI))
    if rng.random() < 0.04:
        lines.append("grant_pdu %d" % rng.choice([64, 100, 960, 2000, 8192]))
    if rng.random() < 0.08:
        lines.append("segment_size %d" % rng.choice([1, 7, 20, 100]))
    if rng.random() < 0.06:
        lines.append("tpdu_size %d" % rng.choice([128, 256, 512, 1024]))
    if rng.random() < 0.03:
        lines.append("wrong_pdu_ref %d" % rng.randint(1, 6))
    if rng.random() < 0.03:
        lines.append("malformed_reply %d" % rng.randint(1, 6))
    if rng.random() < 0.04:
        lines.append("close_after %d" % rng.randint(0, 6))
    if rng.random() < 0.02:
        lines.append("reset_in_reply %d" % rng.randint(1, 5))
    if rng.random() < 0.02:
        lines.append("refuse_connections %d" % rng.randint(1, 2))
        case.sim_restarts = True
    if rng.random() < 0.03:
        lines.append("dribble")
    if rng.random() < 0.05:
        lines.append("delay_ms %d" % rng.choice([1, 5, 20]))
    lines += _slow_faults(rng, case, addresses)
    return lines


def _slow_kind(rng):
    """A fault that costs seconds per run, or None: a silent controller (a reply timeout of 3 s,
    twice in a packed run that connects again), a stalled reply, replies late by 2.6 s (near
    the timeout, with few entries), and a run that uses up its 40 s budget. Kept rare, and far
    enough from the limits that both builds meet them alike."""
    roll = rng.random()
    if roll < 0.02:
        return "silent controller"
    if roll < 0.027:
        return "stalled reply"
    if roll < 0.032:
        return "late replies"
    if roll < 0.035:
        return "time budget"
    return None


def _slow_faults(rng, case, addresses):
    if case.slow is None:
        return []
    case.notes.append(case.slow)
    if case.slow == "silent controller":
        return ["stop_after %d" % rng.randint(0, 4)]
    if case.slow == "stalled reply":
        return ["stall_in_reply %d %d" % (rng.randint(2, 4), rng.choice([0, 100]))]
    return ["delay_ms 2600"]


# ----- the sensor directory -----

def _sensor_dir(rng, case):
    roll = rng.random()
    dialect = rng.choice(DIALECTS)
    spelling = rng.choice([dialect, dialect, dialect.lower(), dialect.upper()])
    case.dialect_record = (spelling + rng.choice(["\r\n", "\n", "", " \r\n"])).encode()
    if roll < 0.04:
        case.dialect_record = rng.choice([b"", b"\r\n", b"Nodialect\r\n", b" Xml\r\n",
                                          b"Nagios2\r\n", b"\xef\xbb\xbfNagios\r\n",
                                          b"Xml\r\nNagios\r\n"])
        case.notes.append("odd dialect record")
    elif roll < 0.08:
        _install_below_root(rng, case)
    elif roll < 0.12:
        case.named_sensor_dir = True
        if rng.random() < 0.3:
            case.dialect_record = None
    if rng.random() < 0.015:
        case.profile = None  # the profile is missing


def _install_below_root(rng, case):
    """No record in the current directory: the path file names an install root."""
    case.dialect_record = None
    kind = rng.randrange(5)
    case.notes.append("path file %d" % kind)
    if kind == 0:
        case.path_file = None
    elif kind == 1:
        case.path_file = b"relative\\root\r\n"
    elif kind == 2:
        case.path_file = b"first\r\n{case_dir}/root\r\n"  # the last line counts
        case.install_dirs = [("root/Custom Sensors/ExeXml", b"Xml\r\n")]
    elif kind == 3:
        case.path_file = b"{case_dir}/root\r\n"
        case.install_dirs = [("root/Custom Sensors/ExeXml", b"Nagios\r\n")]
    else:
        case.path_file = b"{case_dir}/root/"
        case.install_dirs = [("root/PRTG Network Monitor/Custom Sensors/ExeXml", b"Xml\r\n")]


# ----- the command lines -----

def _command_lines(rng, case, header, addresses):
    case.args = _sensor_args(rng, case)
    if case.slow is not None:
        return  # a slow controller costs every run seconds: the sensor's runs are enough
    if rng.random() < 0.3:
        keywords = [a for a in case.args[1:] if not a.startswith(b"-")]
        case.prfcheck_args = [case.profile_name.encode()] + keywords
        if rng.random() < 0.4:
            case.prfcheck_args.append(b"--connect")
    if rng.random() < 0.25:
        case.s7read_args = _s7read_args(rng, header, addresses)


def _sensor_args(rng, case):
    profile = case.profile_name.encode()
    if rng.random() < 0.01:
        return rng.choice([[], [b"--help"], [b"-V"], [b"--version", profile], [b"-h"]])
    traced = rng.random() < 0.85
    dialect = (case.dialect_record or b"").strip().lower()
    if not traced and dialect not in (b"nagios",) and rng.random() < 0.75:
        traced = True  # an untraced run of the other dialects pauses 2 s at its end
    keywords = []
    roll = rng.random()
    if roll < 0.7:
        keywords.append(b"Scan=All")
    elif roll < 0.85:
        keywords.append(b"Scan=" + rng.choice(SCAN_WORDS).encode())
    elif roll < 0.92:
        keywords.append(rng.choice([b"Scan=al", b"scan=All", b"Scan=", b"Scan= All", b"SCAN=ALL"]))
    if rng.random() < 0.2:
        keyword = rng.choice(AREA_KEYWORDS).encode()
        keywords.append(keyword if rng.random() < 0.7 else keyword.strip())
    if traced:
        keywords.insert(rng.randint(0, len(keywords)), b"Profiler.Prf")
    if rng.random() < 0.05:
        keywords = [b" ".join(keywords)]  # all in one argument
    if rng.random() < 0.05:
        keywords.append(b"")
    if rng.random() < 0.05:
        # Only five arguments are read: whatever stands beyond them does nothing.
        keywords += [b"x1", b"x2", b"x3", b"x4", b"Profiler.Prf"][: rng.randint(3, 5)]
    if rng.random() < 0.02:
        profile = rng.choice([b"Missing.Prf", b"plant1.prf", b"Plant1.Prf "])
    return [profile] + keywords


def _s7read_args(rng, header, addresses):
    args = [header.host]
    if header.logo:
        args += [b"--local-tsap", header.local.encode(), b"--remote-tsap", header.remote.encode()]
    else:
        if (header.rack, header.slot) != (0, 2) or rng.random() < 0.2:
            args += [b"--rack", b"%d" % header.rack, b"--slot", b"%d" % header.slot]
        if rng.random() < 0.2:
            args += [b"--type", rng.choice([b"pg", b"op", b"basic", b"2", b"x"])]
    if not addresses or rng.random() < 0.15:
        area = rng.choice([b"E", b"A", b"M", b"DB"])
        return args + [b"--area", area, b"--db", b"%d" % rng.choice([1, 2, 11]),
                       b"--start", b"%d" % rng.randrange(0, 1030),
                       b"--size", b"%d" % rng.choice([1, 16, 300, 0])]
    for area, block, start, width, type_word in rng.sample(addresses, min(len(addresses), 8)):
        if area == "D" and (block is None or block < 0):
            continue
        if width == "X":
            bit = rng.randrange(8)
            text = (b"DB%d.DBX%d.%d" % (block, start, bit) if area == "D"
                    else b"%sX%d.%d" % (area.encode(), start, bit))
        elif area == "D":
            text = b"DB%d.DB%s%d" % (block, width.encode(), start)
        else:
            text = b"%s%s%d" % (area.encode(), width.encode(), start)
        if type_word is not None and rng.random() < 0.8:
            text += b";" + type_word.encode()
        args.append(text)
    if rng.random() < 0.05:
        args.append(rng.choice([b"MW10;real", b"QW2", b"--bogus"]))
    return args
