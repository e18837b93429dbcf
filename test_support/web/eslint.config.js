// The linter's rules for the tree's JavaScript (tools/check-js.sh runs it from the tree's root).
//
// The page's files (apps/web) share one scope: each declares one function there, a factory
// createX(what it needs) or a helper that holds nothing, and may use no name of that scope but
// those functions, the constants of platform/web/page_protocol.h and what assemble.js adds.
// The joining files, main.js (the game's page), board_main.js (the board page) and check_main.js
// (the board's checking workers), alone declare main() and call it.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const js = require('@eslint/js');
const globals = require('globals');

const root = path.join(__dirname, '..', '..');
const page = path.join(root, 'apps', 'web');
// Files of apps/web that are not the page's shared scope.
const apart = ['assemble.js', 'service_worker.js', 'tone_processor.js'];
const joining = ['main.js', 'board_main.js', 'check_main.js'];

const readonly = (names) => Object.fromEntries(names.map((name) => [name, 'readonly']));
const shared = [];
for (const file of fs.readdirSync(page)) {
  if (!file.endsWith('.js') || apart.includes(file) || joining.includes(file)) continue;
  for (const [, name] of fs
    .readFileSync(path.join(page, file), 'utf8')
    .matchAll(/^function (\w+)/gm)) {
    shared.push(name);
  }
}
const protocol = fs.readFileSync(path.join(root, 'platform', 'web', 'page_protocol.h'), 'utf8');
for (const [, name] of protocol.matchAll(/^inline constexpr int (k\w+) =/gm)) shared.push(name);

const unused = ['error', { args: 'none', caughtErrors: 'none' }];

module.exports = [
  { ignores: ['**/node_modules/**', 'build/**'] },
  js.configs.recommended,
  {
    files: ['**/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'commonjs', globals: globals.node },
    rules: { 'no-unused-vars': unused },
  },
  {
    // The browser tests and the benchmark hand functions to the page to run there.
    files: ['tests/web/*.js', 'test_support/web/*.js', 'bench/web/*.js'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    files: ['apps/web/*.js'],
    ignores: apart.map((file) => 'apps/web/' + file),
    languageOptions: {
      sourceType: 'script',
      globals: {
        ...globals.browser,
        ...readonly(shared),
        ...readonly([
          'zmyrkModule',
          'zmyrkCheckModule',
          'zmyrkCheckWasm',
          'kBuild',
          'zmyrkWasm',
          'zmyrkToneWasm',
          'zmyrkToneEngine',
          'zmyrkToneProcessor',
        ]),
      },
    },
    rules: {
      'no-unused-vars': ['error', { ...unused[1], vars: 'local' }],
      'no-redeclare': ['error', { builtinGlobals: false }],
      'no-restricted-syntax': [
        'error',
        {
          selector: 'Program > :not(FunctionDeclaration)',
          message: 'a page file declares one function and nothing else',
        },
        {
          selector: 'Program > FunctionDeclaration ~ FunctionDeclaration',
          message: 'a page file declares one function',
        },
      ],
    },
  },
  {
    files: joining.map((file) => 'apps/web/' + file),
    rules: {
      'no-restricted-syntax': [
        'error',
        {
          selector:
            'Program > :not(FunctionDeclaration[id.name="main"], ExpressionStatement[expression.callee.name="main"])',
          message: 'a joining file declares main() and calls it',
        },
      ],
    },
  },
  {
    files: ['apps/web/tone_processor.js'],
    languageOptions: {
      sourceType: 'script',
      globals: {
        ...globals.audioWorklet,
        ...readonly(['AudioWorkletProcessor', 'registerProcessor', 'currentFrame', 'sampleRate']),
      },
    },
    rules: { 'no-unused-vars': ['error', { vars: 'local', args: 'none' }] },
  },
  {
    files: ['apps/web/service_worker.js'],
    languageOptions: { sourceType: 'script', globals: globals.serviceworker },
  },
  {
    files: ['platform/web/library.js'],
    languageOptions: {
      sourceType: 'script',
      globals: readonly(['mergeInto', 'LibraryManager', 'Asyncify', 'Module']),
    },
  },
];
