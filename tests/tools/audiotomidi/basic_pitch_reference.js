// Runs the Basic Pitch TF.js model on one window with the pure-JS backend.
// usage: node basic_pitch_reference.js CACHE_DIR WINDOW.f32 OUT.f32
// OUT holds the onset, note and contour outputs, float32, one after another.
'use strict';
const fs = require('fs');
const path = require('path');
const { createRequire } = require('module');

const [cache, windowPath, outPath] = process.argv.slice(2);
const load = createRequire(path.join(cache, 'package.json'));
const tf = load('@tensorflow/tfjs');

async function main() {
  await tf.setBackend('cpu');
  const modelDir = path.join(cache, 'model');
  const json = JSON.parse(fs.readFileSync(path.join(modelDir, 'model.json'), 'utf8'));
  const specs = [];
  const buffers = [];
  for (const group of json.weightsManifest) {
    specs.push(...group.weights);
    for (const p of group.paths) buffers.push(fs.readFileSync(path.join(modelDir, p)));
  }
  const all = Buffer.concat(buffers);
  const weightData = all.buffer.slice(all.byteOffset, all.byteOffset + all.byteLength);
  const model = await tf.loadGraphModel({
    load: async () => ({
      modelTopology: json.modelTopology, weightSpecs: specs, weightData,
      format: json.format, generatedBy: json.generatedBy, convertedBy: json.convertedBy,
      signature: json.signature, userDefinedMetadata: json.userDefinedMetadata,
    }),
  });
  const raw = fs.readFileSync(windowPath);
  const samples = new Float32Array(raw.buffer, raw.byteOffset, raw.byteLength / 4);
  const input = tf.tensor3d(samples, [1, samples.length, 1]);
  const names = ['Identity_2:0', 'Identity_1:0', 'Identity:0']; // onsets, notes, contours
  const outputs = model.execute(input, names);
  const parts = [];
  for (const t of outputs) parts.push(Buffer.from((await t.data()).buffer));
  fs.writeFileSync(outPath, Buffer.concat(parts));
}
main().catch((e) => { console.error(e); process.exit(1); });
