// Renders Office pages and their processed copies in headless Chromium and
// checks that each copy shows the same visible text and holds none of the
// listed Office-only markup. Started by the `check` script beside this file,
// which finds Chromium and playwright-core first.
//
//   node check.mjs --chromium PATH --node-dir DIR [--pattern P]... [--patterns FILE]...
//                  SOURCE OUTPUT [SOURCE OUTPUT ...] | SOURCE_DIR OUTPUT_DIR
//
// Exit status: 0 every document passed, 1 some failed (one line each on
// stderr), 2 wrong arguments, 77 Chromium could not be started.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

const kFailed = 1;
const kUsage = 2;
const kNoBrowser = 77;

function Usage(message) {
  process.stderr.write(`browser check: ${message}\n`);
  process.exit(kUsage);
}

// A pattern is a text that the output must not hold, compared without regard
// to case; one starting with "re:" is a regular expression instead.
function MakePattern(text) {
  if (text.startsWith('re:')) {
    try {
      return { text, regex: new RegExp(text.slice(3), 'gi') };
    } catch (e) {
      Usage(`bad pattern ${JSON.stringify(text)}: ${e.message}`);
    }
  }
  return { text, regex: new RegExp(text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'gi') };
}

// One pattern a line; blank lines and lines starting with '#' are skipped.
function ReadPatterns(file) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (e) {
    Usage(`cannot read patterns ${file}: ${e.code ?? e.message}`);
  }
  return text
    .split(/\r?\n/)
    .filter((line) => line.trim() !== '' && !line.startsWith('#'))
    .map(MakePattern);
}

function IsDirectory(p) {
  try {
    return fs.statSync(p).isDirectory();
  } catch {
    return false;
  }
}

// Every .htm and .html file under `dir`, as paths relative to it, sorted.
function PagesUnder(dir) {
  const pages = [];
  const walk = (relative) => {
    for (const entry of fs.readdirSync(path.join(dir, relative), { withFileTypes: true })) {
      const name = path.join(relative, entry.name);
      if (entry.isDirectory()) walk(name);
      else if (/\.html?$/i.test(entry.name)) pages.push(name);
    }
  };
  walk('');
  return pages.sort();
}

function ParseArguments(argv) {
  const options = { chromium: null, nodeDir: null, patterns: [], pairs: [] };
  const files = [];
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    const value = () => (i + 1 < argv.length ? argv[++i] : Usage(`${a} needs a value`));
    if (a === '--chromium') options.chromium = value();
    else if (a === '--node-dir') options.nodeDir = value();
    else if (a === '--pattern') options.patterns.push(MakePattern(value()));
    else if (a === '--patterns') options.patterns.push(...ReadPatterns(value()));
    else if (a === '--') {
      files.push(...argv.slice(i + 1));
      break;
    }
    else if (a.startsWith('--')) Usage(`unknown option ${a}`);
    else files.push(a);
  }
  if (!options.chromium || !options.nodeDir) Usage('--chromium PATH and --node-dir DIR are required');
  if (files.length === 0 || files.length % 2 !== 0)
    Usage('give SOURCE OUTPUT pairs, or a source folder and an output folder');
  if (files.length === 2 && IsDirectory(files[0])) {
    const [sources, outputs] = files;
    if (!IsDirectory(outputs)) Usage(`${outputs} is not a folder`);
    const pages = PagesUnder(sources);
    if (pages.length === 0) Usage(`no .htm or .html file under ${sources}`);
    for (const page of pages)
      options.pairs.push({ source: path.join(sources, page), output: path.join(outputs, page) });
  } else {
    for (let i = 0; i < files.length; i += 2)
      options.pairs.push({ source: files[i], output: files[i + 1] });
  }
  return options;
}

// The text a reader sees, with every run of white space (no-break spaces
// among them) made one space.
function Collapse(text) {
  return text.replace(/\s+/g, ' ').trim();
}

// A short account of where two texts first differ.
function Difference(a, b) {
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) ++i;
  const near = (s) => JSON.stringify(s.slice(Math.max(0, i - 20), i + 30));
  return `visible text differs at character ${i}: source ${near(a)}, output ${near(b)}`;
}

// The listed patterns that the output holds, each with the line of its first
// match, or null when it holds none.
function FindMarkup(bytes, patterns) {
  // latin1 keeps one character per byte, so any charset compares as written.
  const text = bytes.toString('latin1');
  const found = [];
  for (const pattern of patterns) {
    pattern.regex.lastIndex = 0;
    const match = pattern.regex.exec(text);
    if (match === null) continue;
    const line = text.slice(0, match.index).split('\n').length;
    // A regular expression is shown by what it matched.
    const shown = pattern.text.startsWith('re:') ? match[0].slice(0, 40) : pattern.text;
    found.push(`${JSON.stringify(shown)} (line ${line})`);
  }
  return found.length > 0 ? `still holds ${found.join(', ')}` : null;
}

async function VisibleText(context, file) {
  const page = await context.newPage();
  try {
    await page.goto(pathToFileURL(path.resolve(file)).href, { waitUntil: 'load', timeout: 30000 });
    return Collapse(await page.evaluate(() => (document.body ? document.body.innerText : '')));
  } finally {
    await page.close();
  }
}

// What is wrong with one output, as short phrases; empty when nothing is.
async function CheckPair(context, { source, output }, patterns) {
  let bytes;
  try {
    bytes = fs.readFileSync(output);
  } catch (e) {
    return [`cannot read the output (${e.code ?? e.message})`];
  }
  if (!fs.existsSync(source)) return ['cannot read the source'];
  const problems = [];
  const markup = FindMarkup(bytes, patterns);
  if (markup) problems.push(markup);
  try {
    const before = await VisibleText(context, source);
    const after = await VisibleText(context, output);
    if (before !== after) problems.push(Difference(before, after));
    else if (before === '') process.stdout.write(`note: ${source} shows no text\n`);
  } catch (e) {
    problems.push(`cannot render: ${e.message.split('\n')[0]}`);
  }
  return problems;
}

async function Main() {
  const options = ParseArguments(process.argv.slice(2));
  // playwright-core lives in the build tree, not beside this script.
  const require = createRequire(path.resolve(options.nodeDir, 'package.json'));
  let chromium;
  try {
    ({ chromium } = require('playwright-core'));
  } catch (e) {
    process.stderr.write(`browser check: playwright-core not found (${e.message.split('\n')[0]})\n`);
    return kNoBrowser;
  }

  let browser;
  try {
    // Playwright already turns off Chromium's background networking, but the
    // browser still looks up sign-in and update hosts at start. No page here
    // needs a host name, so none is resolved: nothing waits on a network
    // that an offline machine does not have.
    browser = await chromium.launch({
      executablePath: options.chromium,
      headless: true,
      timeout: 60000,
      args: ['--host-resolver-rules=MAP * ~NOTFOUND'],
    });
  } catch (e) {
    process.stderr.write(`browser check: cannot start ${options.chromium}: ${e.message.split('\n')[0]}\n`);
    return kNoBrowser;
  }

  let failed = 0;
  try {
    // Page scripts stay off: Office pages carry scripts for old browsers
    // (frame-set builders, redirects) that would only make the result depend
    // on the browser. Nothing but local files may load.
    const context = await browser.newContext({ javaScriptEnabled: false, serviceWorkers: 'block' });
    await context.route(/^(?!file:|data:)/, (route) => route.abort('internetdisconnected'));
    for (const pair of options.pairs) {
      const problems = await CheckPair(context, pair, options.patterns);
      if (problems.length === 0) continue;
      ++failed;
      process.stderr.write(`FAIL ${pair.output} (from ${pair.source}): ${problems.join('; ')}\n`);
    }
    await context.close();
  } finally {
    await browser.close();
  }
  const passed = options.pairs.length - failed;
  process.stdout.write(`browser check: ${passed} passed, ${failed} failed\n`);
  return failed > 0 ? kFailed : 0;
}

process.exitCode = await Main();
