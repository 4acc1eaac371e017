#!/usr/bin/env bash
# Checks built programs, instruction by instruction (objdump -d), that the
# code of each set of lane steps holds no instruction of an encoding wider
# than its set allows, and that the rest of gradpack's own code, built for
# the common target, holds none beyond the legacy one: no VEX in the plain
# or SSSE3 sets or in the shared code, no EVEX in the AVX2 sets. And pext
# (BMI2), slow on some processors with every instruction of a set, stands in
# the code of a set marked pext alone, which holds it.
#
# A set's code is every function of its namespace, gradpack::lanes::NAME; the
# sets, the encoding each allows and the mark come from the build's
# lane_sets.txt (one line per set, "NAME ENCODING" or "NAME ENCODING pext",
# written from the list in CMakeLists.txt), so a new set is checked by its
# entry there. The encodings, narrowest first:
# legacy (no VEX or EVEX prefix), vex, evex. The C++ library's own code
# (std::, __gnu_cxx::) counts as shared code too, since an inline function
# of it built inside a set's region is where a wider instruction would be
# kept for all; the C library's code is not checked.
#
# Usage: tools/check-instructions.sh --sets LANE_SETS_TXT [--partial] PROGRAM...
# Exits 1 when a program holds a wider instruction than allowed or a pext
# outside a marked set, or when a set has no code in it or a marked set no
# pext (the check would then see nothing); 2 on bad usage. With --partial
# (programs that take a part of the value path alone, such as the fuzz
# targets) a marked set may hold no pext.
set -euo pipefail

usage_line() { sed -n 's/^# //; /^Usage:/p' "$0"; }
sets_file=""
partial=0
programs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sets) [ $# -ge 2 ] || { usage_line >&2; exit 2; }; sets_file=$2; shift 2 ;;
    --partial) partial=1; shift ;;
    -h|--help) sed -n 's/^# \{0,1\}//; 2,/^Exits/p' "$0"; exit 0 ;;
    -*) echo "check-instructions: unknown option $1" >&2; usage_line >&2; exit 2 ;;
    *) programs+=("$1"); shift ;;
  esac
done
if [ -z "$sets_file" ] || [ ${#programs[@]} -eq 0 ]; then
  usage_line >&2
  exit 2
fi

failed=0
for program in "${programs[@]}"; do
  # One line per instruction: its function, its encoding (by the first byte
  # after the legacy and REX prefixes: C4 or C5 opens a VEX instruction, 62
  # an EVEX one, in 64-bit code), its address and its text.
  report=$(objdump -d -C -w "$program" | awk -F'\t' -v sets_file="$sets_file" -v program="$program" -v partial="$partial" '
    BEGIN {
      rank["legacy"] = 0; rank["vex"] = 1; rank["evex"] = 2
      name[0] = "legacy"; name[1] = "vex"; name[2] = "evex"
      while ((getline line < sets_file) > 0) {
        split(line, field, " ")
        if (field[1] == "") continue
        if (!(field[2] in rank)) { print "unknown encoding " field[2] " of set " field[1]; bad = 1; continue }
        if (field[3] != "" && field[3] != "pext") { print "unknown mark " field[3] " of set " field[1]; bad = 1; continue }
        allowed[field[1]] = rank[field[2]]
        takes_pext[field[1]] = field[3] == "pext"
        order[++sets] = field[1]
      }
      if (sets == 0) { print "no sets in " sets_file; bad = 1 }
    }
    /^[0-9a-f]+ <.*>:$/ {
      function_name = substr($0, index($0, "<") + 1)
      function_name = substr(function_name, 1, length(function_name) - 2)
      owner = ""
      if (match(function_name, /gradpack::lanes::[a-z0-9_]+::/)) {
        candidate = substr(function_name, RSTART + 17, RLENGTH - 19)
        if (candidate in allowed) owner = candidate
      }
      if (owner == "" && function_name ~ /(gradpack|std|__gnu_cxx)::/) owner = "(shared)"
      if (owner != "") functions[owner]++
      first = 1
      skip_to = ""
      next
    }
    owner != "" && NF >= 3 {
      address = $1
      gsub(/[ :]/, "", address)
      if (skip_to != "" && address != skip_to) next
      skip_to = ""
      # A function that opens by jumping over 6 bytes keeps data there (the
      # type check of clang'"'"'s -fsanitize=function): no instructions.
      if (first && $2 ~ /^ *eb 06 *$/) {
        skip_to = $3
        sub(/^[^ ]+ +/, "", skip_to)
        sub(/ .*/, "", skip_to)
        first = 0
        next
      }
      first = 0
      bytes = $2
      gsub(/^ +| +$/, "", bytes)
      count = split(bytes, byte, " ")
      i = 1
      while (i <= count && byte[i] ~ /^(26|2e|36|3e|64|65|66|67|f0|f2|f3|4[0-9a-f])$/) i++
      encoding = byte[i] == "c4" || byte[i] == "c5" ? 1 : byte[i] == "62" ? 2 : 0
      seen[owner, encoding]++
      mnemonic = $3
      sub(/^ +/, "", mnemonic)
      sub(/ .*/, "", mnemonic)
      if (mnemonic == "pext") {
        pexts[owner]++
        if (!(owner in takes_pext) || !takes_pext[owner]) {
          stray_pext[owner]++
          if (stray_pext[owner] <= 5) print program ": pext in " owner " code, not marked pext, " function_name
        }
      }
      limit = owner == "(shared)" ? 0 : allowed[owner]
      if (encoding > limit) {
        wide[owner]++
        if (wide[owner] <= 5) {
          text = $3
          gsub(/ +/, " ", text)
          print program ": " name[encoding] " instruction in " owner " code, " function_name ": " text
        }
      }
    }
    END {
      for (s = 1; s <= sets; s++) {
        set = order[s]
        if (functions[set] == 0) { print program ": no code of the set " set; bad = 1; continue }
        # A set that may hold a wider encoding does: else the check reads nothing.
        if (allowed[set] > 0 && seen[set, allowed[set]] == 0) {
          print program ": the set " set " holds no " name[allowed[set]] " instruction"; bad = 1
        }
        if (takes_pext[set] && pexts[set] == 0 && !partial) { print program ": the set " set " is marked pext and holds none"; bad = 1 }
        printf "%s: set %s, %d functions, widest allowed %s, %d wider, %d pext%s\n", program, set, functions[set], name[allowed[set]], wide[set], pexts[set], takes_pext[set] ? " (marked)" : "" > "/dev/stderr"
      }
      printf "%s: shared code, %d functions, %d wider than legacy, %d pext\n", program, functions["(shared)"], wide["(shared)"], pexts["(shared)"] > "/dev/stderr"
      for (o in wide) if (wide[o] > 0) bad = 1
      for (o in stray_pext) if (stray_pext[o] > 0) bad = 1
      exit bad
    }') && status=0 || status=$?
  if [ -n "$report" ]; then echo "$report" >&2; fi
  if [ "$status" -ne 0 ]; then failed=1; fi
done

if [ "$failed" -ne 0 ]; then
  echo "check-instructions: a program holds code wider than its set allows, or a pext outside a set marked pext" >&2
  exit 1
fi
echo "check-instructions: ${#programs[@]} programs: every set within its encoding"
