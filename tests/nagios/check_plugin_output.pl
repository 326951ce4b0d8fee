#!/usr/bin/perl
# Reads a document of the sensor's Nagios dialect on standard input and checks it with the
# community's own parser (Monitoring::Plugin, as Debian's libmonitoring-plugin-perl ships it):
#   - the first line is "S7 <STATE> - <text>", the state word is the one of the exit code given
#     as the first argument, and neither the text nor the long text holds a "|";
#   - Monitoring::Plugin::Performance->parse_perfstring reads every item of the performance data,
#     with the label, value and unit the sensor wrote;
#   - every warn and crit range is one Monitoring::Plugin::Range reads, and the parser carries it
#     (the parser cannot carry an "@" range, so those are read by Range alone);
#   - the state the thresholds give by Monitoring::Plugin::Range->check_range, together with the
#     long text (errors: CRITICAL; "UNKNOWN: " lines: UNKNOWN; a text's value, 'name = "text"',
#     and a value that is no number: no state of their own), is the exit code's state.
# Prints nothing and exits 0 when all holds; else names each failure on standard error, exits 1.
use strict;
use warnings;
use Monitoring::Plugin::Performance;
use Monitoring::Plugin::Range;
use Monitoring::Plugin::Functions qw(max_state_alt);

my @names = qw(OK WARNING CRITICAL UNKNOWN);
my $exit_code = shift @ARGV;
my @failures;
local $/;
my $document = <STDIN>;
push @failures, "the document does not end with a line feed" unless $document =~ /\n\z/;
push @failures, "a carriage return in the document" if $document =~ /\r/;
my ($first, @long) = split /\n/, $document;
$first = '' unless defined $first;

my ($word, $text, $perf) = $first =~ /^S7 (OK|WARNING|CRITICAL|UNKNOWN) - ([^|]*?)(?: \| (.*))?$/;
if (!defined $word) {
  push @failures, "first line is no status line: $first";
} elsif ($word ne $names[$exit_code]) {
  push @failures, "status word $word, exit code $exit_code";
}
push @failures, "a '|' in the long text" if grep { /\|/ } @long;

# The items as written: 'label'=value[unit];warn;crit;;
my @written;
if (defined $perf) {
  for my $item (split /(?<=;;) /, $perf) {
    if ($item =~ /^'([^'=]*)'=(-?[0-9]+(?:\.[0-9]+)?)([A-Za-z%]*);([^;]*);([^;]*);;$/) {
      push @written, { label => $1, value => $2, uom => $3, warn => $4, crit => $5 };
    } else {
      push @failures, "item not in the form 'label'=value[unit];warn;crit;;: $item";
    }
  }
}

my @parsed = Monitoring::Plugin::Performance->parse_perfstring(defined $perf ? $perf : '');
push @failures, scalar(@parsed) . " items parsed, " . scalar(@written) . " written"
  if @parsed != @written;

my @states = (0);
for my $i (0 .. $#written) {
  my $w = $written[$i];
  my $p = $parsed[$i] or next;
  push @failures, "label '" . $p->label . "' parsed, '$w->{label}' written" if $p->label ne $w->{label};
  push @failures, "value " . $p->value . " parsed, $w->{value} written" if $p->value != $w->{value};
  push @failures, "unit '" . $p->uom . "' parsed, '$w->{uom}' written" if $p->uom ne $w->{uom};
  my %range;
  for my $kind ('warn', 'crit') {
    next if $w->{$kind} eq '';
    my $range = Monitoring::Plugin::Range->parse_range_string($w->{$kind});
    if (!$range) {
      push @failures, "$kind range '$w->{$kind}' of '$w->{label}' is no range";
      next;
    }
    $range{$kind} = $range;
    next if $w->{$kind} =~ /^@/;
    my $carried = $kind eq 'warn' ? $p->threshold->warning : $p->threshold->critical;
    push @failures, "$kind range '$w->{$kind}' parsed as '$carried'" if "$carried" ne "$range";
  }
  if ($range{crit} && $range{crit}->check_range($w->{value})) {
    push @states, 2;
  } elsif ($range{warn} && $range{warn}->check_range($w->{value})) {
    push @states, 1;
  }
}
for my $line (@long) {
  next if $line =~ /^(WARNING|CRITICAL): /;  # a threshold that fired: judged above
  push @states, $line =~ /^UNKNOWN: / ? 3 : $line =~ / is no number: | = ".*"$/ ? 0 : 2;
}
# A setup error: no long text, no performance data, the state is UNKNOWN.
push @states, 3 if defined $word && $word eq 'UNKNOWN' && !defined $perf && !@long;
my $expected = max_state_alt(@states);
push @failures, "the document says $names[$expected], the exit code $exit_code"
  if $expected != $exit_code;

print STDERR "$_\n" for @failures;
exit(@failures ? 1 : 0);
