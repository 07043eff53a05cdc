// Oracle for the parser tests: reads file paths (one per line) from the file named by the
// first argument and prints, per path, "1" when Node accepts the text as a module (parse
// and early errors only, no linking) or "0 <message>" when it rejects it.
// Run with: node --experimental-vm-modules --no-warnings node_verdicts.mjs LIST
import fs from 'node:fs';
import vm from 'node:vm';

const paths = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter(Boolean);
for (const path of paths) {
  const text = fs.readFileSync(path, 'utf8');
  let verdict;
  try {
    new vm.SourceTextModule(text, { identifier: path });
    verdict = '1';
  } catch (e) {
    verdict = '0 ' + String(e && e.message).replace(/\n/g, ' ');
  }
  // Written as we go, so a failure of node itself shows which text it stopped at.
  fs.writeSync(1, verdict + '\n');
}
