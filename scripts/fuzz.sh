#!/bin/bash
# Builds the libFuzzer targets of fuzz/ with clang (address and undefined-
# behaviour sanitizers) in build-fuzz/ and runs each for FUZZ_SECONDS
# (default 60). FUZZ_TARGETS picks targets (default all), so one target can
# run alone for longer:
#   FUZZ_TARGETS=store_header_fuzzer FUZZ_SECONDS=600 scripts/fuzz.sh
# Fails on the first finding; the input that caused it is left in
# build-fuzz/findings/. The corpora in build-fuzz/corpus/ grow from run to
# run, seeded per target with real files (examples/, fuzz/seeds/, the
# installed configuration's template, the format document's example store)
# and with inputs this script writes to build-fuzz/seeds/: inputs that once
# got past a check, too large or too binary to keep as files.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc)}
targets=${FUZZ_TARGETS:-"intake_fuzzer credential_parser_fuzzer store_header_fuzzer global_config_fuzzer sealed_host_key_fuzzer host_key_backup_fuzzer age_header_fuzzer ssh_key_fuzzer"}

cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
# shellcheck disable=SC2086
cmake --build build-fuzz -j "$jobs" --target $targets

seeds=build-fuzz/seeds
mkdir -p build-fuzz/findings "$seeds/json" "$seeds/store" "$seeds/config" "$seeds/backup" "$seeds/age" "$seeds/ssh"
# A lead byte 0xEF, which the JSON parser skips with the next two, then
# 100,000 brackets: the quote among the skipped bytes once hid the
# brackets from the nesting check, and the parser ran out of stack.
{ printf '\357"a'; head -c 100000 /dev/zero | tr '\0' '['; } >"$seeds/json/lead-byte-nesting.json"
# The bytes of the hexadecimal dump in the section of docs/store-format.md
# whose heading is $1.
format_dump() {
  awk -v heading="$1" '/^#/ { inside = ($0 == heading) } inside' docs/store-format.md |
    sed -n 's/^    [0-9a-f]\{4\}  //p' | xxd -r -p
}
format_dump "## Example" >"$seeds/store/format-example.store"
format_dump "## Host key backups" >"$seeds/backup/format-vector.backup"
cp packaging/global.config.in "$seeds/config/"
# age files, binary and armored, to the age fuzzer's identity (the example
# key of the format's description), made by stock age where it is
# installed, so that mutations reach the payload behind a header whose MAC
# holds; a header with a stanza of every kind; one whose stanza line is as
# long and has as many arguments as the reader takes (4096 bytes, 8), so
# that inputs may grow past those bounds; the format's tokens.
age_recipient=age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj
if command -v age >/dev/null; then
  printf 'seed' | age -r "$age_recipient" >"$seeds/age/short.age"
  head -c 70000 /dev/zero | age -a -r "$age_recipient" -r "$age_recipient" >"$seeds/age/two-chunks.age.txt"
fi
zeros43=$(printf '%043d' 0 | tr 0 A)
printf 'age-encryption.org/v1\n-> X25519 %s\n%s\n-> scrypt c2FsdHNhbHRzYWx0c2FsdA 18\n\n-> x.org/other a b\n%s\n\n--- %s\n' \
  "$zeros43" "$zeros43" "$(printf '%064d' 0 | tr 0 C)" "$zeros43" >"$seeds/age/stanzas.age"
printf 'age-encryption.org/v1\n-> a b c d e f g %s\n\n--- %s\n' "$(printf '%04079d' 0 | tr 0 h)" \
  "$zeros43" >"$seeds/age/bounds.age"
printf '%s\n' '"age-encryption.org/v1\x0a"' '"-> X25519 "' '"-> scrypt "' '"--- "' \
  '"-----BEGIN AGE ENCRYPTED FILE-----"' '"-----END AGE ENCRYPTED FILE-----"' '"\x0d\x0a"' \
  >"$seeds/age.dict"
# OpenSSH keys made by ssh-keygen: an ssh-ed25519 private key and its
# public line, and a passphrase-protected one, whose container differs.
if command -v ssh-keygen >/dev/null; then
  rm -f "$seeds/ssh/"*
  ssh-keygen -q -t ed25519 -N '' -C seed -f "$seeds/ssh/plain.key"
  ssh-keygen -q -t ed25519 -N seed -f "$seeds/ssh/encrypted.key"
fi
printf '%s\n' '"openssh-key-v1"' '"none"' '"bcrypt"' '"aes256-ctr"' '"ssh-ed25519"' '"ssh-rsa "' \
  '"-----BEGIN OPENSSH PRIVATE KEY-----"' '"-----END OPENSSH PRIVATE KEY-----"' >"$seeds/ssh.dict"

for target in $targets; do
  case $target in
    intake_fuzzer | credential_parser_fuzzer)
      options=(-dict=fuzz/json.dict) inputs=(examples "$seeds/json") ;;
    store_header_fuzzer) options=() inputs=(fuzz/seeds/store "$seeds/store") ;;
    global_config_fuzzer) options=(-dict=fuzz/config.dict) inputs=(examples "$seeds/config") ;;
    sealed_host_key_fuzzer) options=() inputs=(fuzz/seeds/sealed) ;;
    host_key_backup_fuzzer) options=() inputs=("$seeds/backup") ;;
    age_header_fuzzer) options=(-dict="$seeds/age.dict") inputs=("$seeds/age") ;;
    ssh_key_fuzzer) options=(-dict="$seeds/ssh.dict") inputs=("$seeds/ssh") ;;
    *) echo "fuzz: no corpus for $target" >&2; exit 2 ;;
  esac
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "== $target, ${seconds}s"
  # -timeout turns an input that takes seconds (quadratic work) into a finding.
  if ! "build-fuzz/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      "${options[@]}" -artifact_prefix="build-fuzz/findings/$target-" \
      -print_final_stats=1 "$corpus" "${inputs[@]}" 2>"build-fuzz/$target.log"; then
    tail -n 60 "build-fuzz/$target.log" >&2
    echo "fuzz: $target found a fault; see build-fuzz/findings/ and build-fuzz/$target.log" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^#[0-9]+ +DONE' "build-fuzz/$target.log" || true
done
echo "fuzz: no findings"
