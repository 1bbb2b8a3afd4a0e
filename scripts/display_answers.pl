#!/usr/bin/perl
# Whether a display answers, asked before anything is installed or built: perl-base and its
# sockets are on every Debian system, where the X tools (xdpyinfo) and the X library may not be.
#   display_answers.pl x DISPLAY      an X server there lets this user in (the X connection's
#                                     opening, with the cookie the X library would send)
#   display_answers.pl wayland NAME   a Wayland compositor takes connections at NAME (a path, or a
#                                     name under XDG_RUNTIME_DIR)
# Exit 0: it answers, or this cannot tell (the program itself asks again as it starts).
# Exit 1: it does not; one line on stdout says why.
use strict;
use warnings;
use Socket qw(PF_UNIX SOCK_STREAM pack_sockaddr_un);
use IO::Socket::IP;

# As long as the program itself waits for a display's answer.
my $seconds = 20;
my $where = "";

sub refuse { print "$_[0]\n"; exit 1; }

# A host that does not reply could hold a connection for minutes.
$SIG{ALRM} = sub { refuse("nothing answers at $where within $seconds s"); };
$SIG{PIPE} = "IGNORE";
alarm $seconds;

# A connected stream to the Unix socket at the path (a leading "\0": Linux's abstract name).
sub unix_stream {
    my ($path) = @_;
    socket(my $s, PF_UNIX, SOCK_STREAM, 0) or return (undef, "$!");
    connect($s, pack_sockaddr_un($path)) or return (undef, "$!");
    return ($s, "");
}

sub wayland {
    my ($name) = @_;
    $name = "wayland-0" if $name eq "";
    $where = $name;
    if ($name !~ m{^/}) {
        my $dir = $ENV{XDG_RUNTIME_DIR} // "";
        refuse("XDG_RUNTIME_DIR is not set, where the Wayland display \"$name\" would be") if $dir eq "";
        $where = "$dir/$name";
    }
    my ($s, $why) = unix_stream($where);
    refuse("no Wayland compositor answers at $where ($why)") unless $s;
    close($s);
    exit 0;
}

# The X library's cookie for the display: the first MIT-MAGIC-COOKIE-1 entry of the authority
# file for this family and address (or any address) and this display number (or any); empty
# where the file has none. undef where it names another kind of authorization for the display,
# which this does not speak.
sub cookie {
    my ($family, $address, $number) = @_;
    my $file = $ENV{XAUTHORITY} // (defined $ENV{HOME} ? "$ENV{HOME}/.Xauthority" : "");
    open(my $in, "<:raw", $file) or return ("", "");
    local $/;
    my $bytes = <$in>;
    close($in);
    my $at = 0;
    my $field = sub {
        return undef if $at + 2 > length($bytes);
        my $n = unpack("n", substr($bytes, $at, 2));
        return undef if $at + 2 + $n > length($bytes);
        my $v = substr($bytes, $at + 2, $n);
        $at += 2 + $n;
        return $v;
    };
    my $other = 0;
    while ($at + 2 <= length($bytes)) {
        my $f = unpack("n", substr($bytes, $at, 2));
        $at += 2;
        my ($addr, $num, $name, $data) = map { $field->() } 1 .. 4;
        last unless defined $data;
        next unless $f == 65535 || ($f == $family && $addr eq $address);
        next unless $num eq "" || $num eq $number;
        return ($name, $data) if $name eq "MIT-MAGIC-COOKIE-1";
        $other = 1;
    }
    return $other ? (undef, undef) : ("", "");
}

# Reads exactly n bytes, or refuses.
sub read_exactly {
    my ($s, $n) = @_;
    my $bytes = "";
    while (length($bytes) < $n) {
        my $got = sysread($s, $bytes, $n - length($bytes), length($bytes));
        refuse("the X server at $where closed the connection without an answer") unless $got;
    }
    return $bytes;
}

sub x {
    my ($display) = @_;
    refuse("DISPLAY is not set") if $display eq "";
    # [host]:number[.screen]; a host that is a path is the socket itself.
    $display =~ /^(.*):(\d+)(?:\.\d+)?$/ or exit 0;
    my ($host, $number) = ($1, $2);
    $host =~ s{^unix/}{};
    my $hostname = `uname -n 2>/dev/null` // "";
    chomp $hostname;
    my ($s, $why, $family, $address);
    if ($host eq "" || $host eq "unix" || $host =~ m{^/}) {
        $where = $host =~ m{^/} ? $host : "/tmp/.X11-unix/X$number";
        ($s, $why) = unix_stream("\0$where") unless $host =~ m{^/};
        ($s, $why) = unix_stream($where) unless $s;
        ($family, $address) = (256, $hostname);
    } else {
        $host =~ s{^tcp/}{};
        $host =~ s/^\[(.*)\]$/$1/;
        $where = "$host port " . (6000 + $number);
        $s = IO::Socket::IP->new(PeerHost => $host, PeerPort => 6000 + $number);
        $why = $@ || "$!";
        $why =~ s/^IO::Socket::IP: //;
        # As the X library does: a connection to this machine takes the local cookie.
        my $peer = $s ? $s->peeraddr : "";
        if ($peer =~ /^\x7f/ || $peer eq ("\0" x 15) . "\1") {
            ($family, $address) = (256, $hostname);
        } else {
            ($family, $address) = (length($peer) == 16 ? 6 : 0, $peer);
        }
    }
    refuse("no X server answers at $where ($why)") unless $s;
    my ($name, $data) = cookie($family, $address, $number);
    exit 0 unless defined $name;
    # The connection's opening, least significant byte first: protocol 11.0 and the cookie.
    my $pad = sub { $_[0] . ("\0" x ((4 - length($_[0]) % 4) % 4)) };
    my $opening = pack("a1 x v v v v x2", "l", 11, 0, length($name), length($data)) . $pad->($name) . $pad->($data);
    syswrite($s, $opening) == length($opening)
        or refuse("the X server at $where closed the connection without an answer");
    # The answer: 1 lets this user in; 0 refuses, with the reason's length in the second byte
    # and the reason after the first eight bytes.
    my $answer = read_exactly($s, 8);
    if (unpack("C", $answer) == 0) {
        my $reason = read_exactly($s, unpack("C", substr($answer, 1, 1)));
        $reason =~ s/\s+$//;
        refuse("the X server at $where does not let this user in: $reason");
    }
    close($s);
    exit 0;
}

my ($kind, $name) = @ARGV;
$name //= "";
wayland($name) if ($kind // "") eq "wayland";
x($name) if ($kind // "") eq "x";
print STDERR "usage: $0 x DISPLAY | wayland NAME\n";
exit 2;
