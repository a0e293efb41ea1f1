#!/usr/bin/env bash
# Fetches the Basic Pitch note-transcription model (TF.js graph: model.json and
# its weight shards) and the pure-JS TensorFlow runtime from npm into a cache
# outside the source tree. The build converts the model into the embedded
# graph blob when it is present; the runtime serves as the reference in tests.
# Never fails: without npm or a network the transcriber reports that its model
# failed to load.
set -u
cache="${XDG_CACHE_HOME:-$HOME/.cache}/morvellan-basic-pitch"
pitch=@spotify/basic-pitch@1.0.1
tfjs=@tensorflow/tfjs@4.22.0

present() {
  [ -s "$cache/model/model.json" ] || return 1
  ls "$cache"/model/*.bin >/dev/null 2>&1 || return 1
  [ -s "$cache/node_modules/@tensorflow/tfjs/package.json" ] || return 1
}
present && exit 0
command -v npm >/dev/null 2>&1 || { echo "basic-pitch: npm not found, audio to MIDI stays without its model"; exit 0; }

tmp=$(mktemp -d) || exit 0
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 0
if ! timeout 120 npm pack --silent "$pitch" >/dev/null 2>&1; then
  echo "basic-pitch: could not fetch $pitch"
  exit 0
fi
mkdir -p pkg && tar xzf spotify-basic-pitch-*.tgz -C pkg || exit 0
model=$(dirname "$(find pkg -name model.json | head -n 1)")
[ -n "$model" ] && [ -s "$model/model.json" ] || { echo "basic-pitch: no model.json in $pitch"; exit 0; }

mkdir -p "$cache/model" || exit 0
cp "$model"/model.json "$model"/*.bin "$cache/model/" || exit 0
[ -f pkg/package/LICENSE ] && cp pkg/package/LICENSE "$cache/model/LICENSE"
# The runtime, installed into the cache as an ordinary npm project.
if ! (cd "$cache" && [ -f package.json ] || echo '{"private":true}' > package.json) ||
   ! (cd "$cache" && timeout 300 npm install --silent --no-audit --no-fund "$tfjs" >/dev/null 2>&1); then
  echo "basic-pitch: could not fetch $tfjs, the reference check will be skipped"
fi
echo "basic-pitch: stored in $cache"
exit 0
