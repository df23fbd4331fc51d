#!/bin/bash
# The main program's frame keeps to what it decides itself. CMainFrame (torvek/app/frame/main_frame.h)
# declares at most $limit public member functions, and no member of it only hands a call on to the
# navigation or the user-database object it owns: a member whose whole body is one call of
# navigation_->, databases_->, Navigation(). or Databases(). (returned or not), in the header or in
# any of the frame's main_frame*.cpp files, is refused. Callers ask those objects themselves
# (frame.Navigation().GoBack(), frame.Databases().OpenDatabase(...)), and the views reach them
# through the host's Navigation() and Databases().
#
# Counted: each public declaration or inline definition of a member function (constructors,
# overloads and overrides each once; deleted ones and nested types not). Comments are ignored.
# Run from anywhere in the checkout. Exits 0 when both hold, 1 when not.
set -u
cd "$(dirname "$0")/.." || exit 1
limit=80
header=torvek/app/frame/main_frame.h
if [[ ! -f $header ]]; then
    echo "check_frame_surface: $header is missing"
    exit 1
fi
shopt -s nullglob
sources=(torvek/app/frame/main_frame*.cpp)

perl -e '
use strict;
use warnings;
my ($limit, $header, @sources) = @ARGV;
my $paren = qr{(\((?:[^()]++|(?-1))*\))};
my $brace = qr{(\{(?:[^{}]++|(?-1))*\})};

# The text without comments, each comment kept as its newlines so positions keep their lines.
sub readSource {
    my ($path) = @_;
    open(my $in, "<", $path) or die "check_frame_surface: cannot read $path\n";
    local $/;
    my $text = <$in>;
    $text =~ s{("(?:\\.|[^"\\\n])*")|//[^\n]*|/\*(.*?)\*/}{defined $1 ? $1 : (defined $2 ? "\n" x ($2 =~ tr/\n//) : "")}gse;
    return $text;
}

my $failed = 0;
my $text = readSource($header);
$text =~ /\bclass\s+CMainFrame\b[^;{]*\{/g or do { print "check_frame_surface: no class CMainFrame in $header\n"; exit 1 };

# Walk the class body: statements at its own depth, bodies of inline members and nested types
# skipped, access labels followed.
my ($depth, $statement, $access, $count) = (1, "", "private", 0);
my @public;
my $finish = sub {
    my $s = $statement;
    $statement = "";
    while ($s =~ s/^\s*(public|protected|private)\s*:(?!:)//) { $access = $1 }
    return if $access ne "public" || $s !~ /\S/;
    return if $s =~ /^\s*(using|friend|typedef|static_assert|enum|struct|class|union)\b/;
    1 while $s =~ s/<[^<>]*>//g;
    return if $s !~ /\(/ || $s =~ /=\s*delete\s*$/;
    $s =~ /(~?\w+|operator\s*\S+)\s*\(/;
    push @public, $1;
};
for (my $i = pos($text); $i < length($text) && $depth > 0; ++$i) {
    my $c = substr($text, $i, 1);
    if ($c eq "{") {
        ++$depth;
    } elsif ($c eq "}") {
        --$depth;
        $finish->() if $depth == 1;
    } elsif ($depth == 1) {
        if ($c eq ";") { $finish->() } else { $statement .= $c }
    }
}
printf "check_frame_surface: CMainFrame has %d public member functions (limit %d)\n", scalar(@public), $limit;
print map { "  $_\n" } @public if $ENV{FRAME_SURFACE_LIST};
if (@public > $limit) {
    print "CMainFrame has more than $limit public member functions: hand what only passes through to the object that does it\n";
    $failed = 1;
}

# Members whose whole body forwards to the navigation or the database object.
my $forward = qr{^\s*(?:return\s+)?(?:(?:navigation_|databases_)\s*->|(?:Navigation|Databases)\s*\(\s*\)\s*\.)\s*\w+\s*$paren\s*;\s*$}s;
for my $path ($header, @sources) {
    my $source = readSource($path);
    while ($source =~ /\b(?!(?:if|for|while|switch|catch)\b)((?:CMainFrame\s*::\s*)?~?\w+)\s*$paren(?:\s|const\b|override\b|noexcept\b|final\b)*$brace/g) {
        my ($name, $body, $start, $bodyStart) = ($1, $3, $-[0], $-[3]);
        my $inner = substr($body, 1, -1);
        my $line = 1 + (substr($source, 0, $start) =~ tr/\n//);
        if ($inner =~ $forward) {
            print "frame forwarder: $path:$line: $name only hands its call on; call the object it forwards to\n";
            $failed = 1;
        }
        # Definitions inside this one (lambdas, local classes) are looked at too.
        pos($source) = $bodyStart + 1;
    }
}
exit $failed;
' "$limit" "$header" "${sources[@]}"
