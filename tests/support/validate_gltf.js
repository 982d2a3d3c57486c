// Validates a .glb with the Khronos glTF validator; prints the report's
// counts and every error or warning, and exits 1 when there is either.
const fs = require('fs');
const validator = require('gltf-validator');
const file = process.argv[2];
validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {maxIssues: 50})
  .then((report) => {
    const i = report.issues;
    console.log(`errors ${i.numErrors} warnings ${i.numWarnings} infos ${i.numInfos} hints ${i.numHints}`);
    for (const m of i.messages) if (m.severity <= 1) console.log(`${m.severity === 0 ? 'error' : 'warning'} ${m.code} ${m.pointer || ''} ${m.message}`);
    process.exit(i.numErrors + i.numWarnings > 0 ? 1 : 0);
  })
  .catch((e) => { console.log('validator failed: ' + e); process.exit(2); });
