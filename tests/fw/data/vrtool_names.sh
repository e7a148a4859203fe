#!/bin/sh
# vrtool build refuses a name or tag the file cannot hold: status 1, the
# entry and line said, nothing written, the old file kept; and whatever
# dump prints builds back to the same file.
vrtool=$(realpath "$1") || exit 1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir "$dir/tmp"
export TMPDIR="$dir/tmp"
cd "$dir" || exit 1

printf '"Caf\351" = integer 1\n' >name.txt
"$vrtool" build name.txt new.vr 2>err
[ $? = 1 ] || fail "a name outside printable ASCII was built"
grep -q '^name.txt: line 1: entry /"Caf\\xe9": its name holds the byte \\xe9' err || fail "not said where: $(cat err)"
[ ! -e new.vr ] || fail "a file was written"

printf 'Good = integer 7\n' >good.txt
"$vrtool" build good.txt out.vr || fail "plain build"
cp out.vr before.vr
printf 'A = dictionary {\n  B = integer 1\n  C = tag "Caf\351"\n}\n' >tag.txt
"$vrtool" build tag.txt out.vr 2>err
[ $? = 1 ] || fail "a tag value outside printable ASCII was built"
grep -q '^tag.txt: line 3: entry /A/C: the tag "Caf\\xe9" holds the byte \\xe9' err || fail "not said where: $(cat err)"
cmp -s out.vr before.vr || fail "the old file was changed"
"$vrtool" dump out.vr | grep -q 'Good = integer 7' || fail "the old file does not read"

# The edges of a float, dumped and built again: the same file.
printf 'F = array float [ 3.40282347e+38 -3.40282347e+38 1.40129846e-45 -0 inf -inf nan -nan nan:7fa00001 ]\nG = float 3.40282347e+38\nT = tag none\n' >edges.txt
"$vrtool" build edges.txt edges.vr 2>err || fail "the edges of a float: $(cat err)"
"$vrtool" dump edges.vr >dumped.txt || fail "dump"
cmp -s edges.txt dumped.txt || fail "dumped otherwise: $(cat dumped.txt)"
"$vrtool" build dumped.txt again.vr 2>err || fail "the dump does not build: $(cat err)"
cmp -s edges.vr again.vr || fail "the dump built another file"

[ -z "$(ls -A tmp)" ] || fail "left in TMPDIR: $(ls -A tmp)"
left=$(ls -A | grep -v -x -e tmp -e err -e name.txt -e good.txt -e tag.txt -e edges.txt -e dumped.txt \
  -e out.vr -e before.vr -e edges.vr -e again.vr)
[ -z "$left" ] || fail "left behind: $left"
exit 0
