#!/bin/sh
# pos_backend_sim --init run twice on one directory keeps all it made the first time: the keys, the demo accounts'
# passwords and the PIN tries' key, under which the cards' wrong tries are kept (a new key would count none of them).
set -u
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$tool" --init "$dir" >/dev/null || exit 1
cp "$dir/demo-settings.json" "$dir/first-settings.json"
cat "$dir"/*.pem "$dir"/*.key >"$dir/first-keys"
first=$(grep -o '"pinTriesKey": *"[0-9a-f]\{64\}"' "$dir/first-settings.json")
[ -n "$first" ] || { echo "the first --init made no PIN tries key"; exit 1; }
"$tool" --init "$dir" >/dev/null || exit 1
second=$(grep -o '"pinTriesKey": *"[0-9a-f]\{64\}"' "$dir/demo-settings.json")
[ "$first" = "$second" ] || { echo "the second --init made a new PIN tries key"; exit 1; }
cat "$dir"/*.pem "$dir"/*.key | cmp -s - "$dir/first-keys" || { echo "the second --init made new keys"; exit 1; }
cmp "$dir/first-settings.json" "$dir/demo-settings.json" || { echo "the second --init changed the demo settings"; exit 1; }
