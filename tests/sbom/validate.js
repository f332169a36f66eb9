// Checks a CycloneDX 1.5 JSON bill of materials against the schema, strictly (no unknown fields).
// Usage: node validate.js BOM.json   Exit status: 0 valid, 1 invalid (the errors on stderr), 2 misuse.
'use strict';
const fs = require('fs');
const { Validation, Spec: { Version } } = require('@cyclonedx/cyclonedx-library');

async function main(path) {
  const text = fs.readFileSync(path, 'utf8');
  const validator = new Validation.JsonStrictValidator(Version.v1dot5);
  const errors = await validator.validate(text);
  if (errors === null) {
    console.log(`${path}: valid CycloneDX ${Version.v1dot5} (strict)`);
    return 0;
  }
  console.error(`${path}: not valid CycloneDX ${Version.v1dot5}:`);
  console.error(JSON.stringify(errors, null, 2));
  return 1;
}

if (process.argv.length !== 3) {
  console.error('usage: node validate.js BOM.json');
  process.exit(2);
}
main(process.argv[2]).then(
  (status) => process.exit(status),
  (error) => {
    console.error(error);
    process.exit(2);
  });
