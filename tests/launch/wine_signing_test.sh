#!/usr/bin/env bash
# A generated executable signed afterwards, as a publisher signs it: it
# verifies (osslsigncode and Wine's WinVerifyTrust), still reads its
# configuration and passes its seal, and any other changed byte is still
# refused with message 9. A signed template is refused by zunpack.
#
#   wine_signing_test.sh CONSOLE_LAUNCHER ZUNPACK LOGGING_DLL VERIFY_TRUST
#
# Needs WINEPREFIX (scripts/test provides it).
set -u
launcher=$1 zunpack=$2 logging=$3 verify=$4
# shellcheck source=wine_test_common.sh
source "$(dirname "$0")/wine_test_common.sh"

# The file offset of the certificate table (data directory 4).
table_offset() {
  local opt magic
  opt=$(( $(od -An -tu4 -j 60 -N4 "$1" | tr -d ' ') + 24 ))
  magic=$(od -An -tu2 -j "$opt" -N2 "$1" | tr -d ' ')
  od -An -tu4 -j $(( opt + (magic == 267 ? 96 : 112) + 32 )) -N4 "$1" | tr -d ' '
}
ok() { echo "ok   $1"; }

# A throw-away self-signed code-signing certificate.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=zun signing test" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1 ||
  { echo "FAIL openssl could not make a certificate"; exit 1; }
openssl x509 -in "$work/cert.pem" -outform der -out "$work/cert.der"

mkdir -p "$work/vm"
cp "$logging" "$work/vm/jvm.dll"
echo readme > "$work/readme.txt"
# Sizes that need 0 to 7 bytes of alignment before the signature.
for pad in 0 1 2 3 4 5 6 7; do
  unsigned="$work/app$pad.exe" signed="$work/signed$pad.exe"
  wine "$zunpack" -o "$(winpath "$unsigned")" --template "$(winpath "$launcher")" --main Probe \
    --jre-order c --jvmdll "$(winpath "$work/vm/jvm.dll")" --option "-Dsigned.check=$(printf '%*s' "$pad" | tr ' ' x)" \
    "$(winpath "$work/readme.txt")" >/dev/null 2>&1 || fail "packing $unsigned"
  osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "zun test" \
    -in "$unsigned" -out "$signed" >/dev/null 2>&1 || { fail "osslsigncode sign ($pad)"; continue; }
  size=$(stat -c %s "$unsigned")
  osslsigncode verify -CAfile "$work/cert.pem" -in "$signed" >"$work/verify.out" 2>&1 ||
    { fail "osslsigncode verify ($pad)"; cat "$work/verify.out"; }

  # It starts, reads its configuration and passes its seal: the stand-in VM
  # receives the configured option, then its creation fails (message 4).
  rm -f "$work/options.log"
  ZUN_STANDIN_LOG="$(winpath "$work/options.log")" wine "$signed" >"$work/out" 2>"$work/err" </dev/null
  rc=$?
  err=$(tr -d '\r' <"$work/err")
  [ "$rc" = 4 ] && [ "$err" = "Error: Java Virtual Machine starts failed." ] ||
    fail "signed file of $size bytes: status $rc, standard error '$err'"
  grep -q "^-Dsigned.check=x\{$pad\}\$" "$work/options.log" 2>/dev/null ||
    fail "signed file of $size bytes: the VM did not receive the configured option"
done
[ "$failures" = 0 ] && ok "signed files of every alignment verify, start and read their configuration"

signed="$work/signed3.exe"
if wine "$verify" "$(winpath "$work/cert.der")" "$(winpath "$signed")" >"$work/trust.out" 2>&1; then
  ok "WinVerifyTrust accepts the signed file"
else
  fail "WinVerifyTrust: $(tr -d '\r' <"$work/trust.out")"
fi

# The listing names the signature and the seal holds.
before=$failures
wine "$zunpack" --list "$(winpath "$signed")" >"$work/list" 2>&1
grep -q "^signature: present" <(tr -d '\r' <"$work/list") && grep -q "^seal: holds" <(tr -d '\r' <"$work/list") &&
  grep -q "^  option -Dsigned.check=xxx" <(tr -d '\r' <"$work/list") || { fail "--list of the signed file"; cat "$work/list"; }
wine "$zunpack" --list "$(winpath "$work/app3.exe")" 2>&1 | tr -d '\r' | grep -q "^signature: none" ||
  fail "--list of the unsigned file does not say 'signature: none'"
[ "$failures" = "$before" ] && ok "--list reports the signature and the seal"

# Any other byte changed: message 9. A byte of the configuration, and one
# of the archive (a changed byte of the launcher's code could crash it
# before its check).
changed=0
for where in config archive; do
  copy="$work/changed-$where.exe"
  cp "$signed" "$copy"
  table=$(table_offset "$signed")
  case $where in
    config) at=$(( $(grep -abo "signed.check=" "$copy" | tail -1 | cut -d: -f1) + 2 )) ;;
    archive) at=$(( $(grep -abo "readme" "$copy" | head -1 | cut -d: -f1) )) ;;
  esac
  [ "$at" -lt "$table" ] || fail "the $where byte lies in the signature"
  byte=$(od -An -tu1 -j "$at" -N1 "$copy" | tr -d ' ')
  printf "\\$(printf '%03o' $((byte ^ 0x01)))" | dd of="$copy" bs=1 seek="$at" conv=notrunc status=none
  wine "$copy" >/dev/null 2>"$work/err" </dev/null
  rc=$?
  err=$(tr -d '\r' <"$work/err")
  [ "$rc" = 9 ] && [ "$err" = "Error: The exe can not be modified after it generated." ] ||
    { fail "a changed $where byte of the signed file: status $rc, '$err'"; changed=1; }
  osslsigncode verify -CAfile "$work/cert.pem" -in "$copy" >/dev/null 2>&1 &&
    { fail "osslsigncode still verifies the file with a changed $where byte"; changed=1; }
  wine "$verify" "$(winpath "$work/cert.der")" "$(winpath "$copy")" >/dev/null 2>&1 &&
    { fail "WinVerifyTrust still accepts the file with a changed $where byte"; changed=1; }
done
[ "$changed" = 0 ] && ok "a changed byte of a signed file is refused with message 9"

# A signed template: refused, with the advice to sign the generated file.
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -in "$launcher" -out "$work/signed-template.exe" \
  >/dev/null 2>&1 || fail "signing the template"
wine "$zunpack" -o "$(winpath "$work/from-signed.exe")" --template "$(winpath "$work/signed-template.exe")" \
  --main Probe "$(winpath "$work/readme.txt")" >"$work/out" 2>&1
rc=$?
if [ "$rc" != 0 ] && grep -q "is signed.*sign the generated executable instead" "$work/out" && [ ! -e "$work/from-signed.exe" ]; then
  ok "a signed template is refused"
else
  fail "a signed template: status $rc, $(cat "$work/out")"
fi

echo "$failures failures"
[ "$failures" -eq 0 ]
