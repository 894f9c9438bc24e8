// ESLint for the front end (desktop/ui, run in the window's browser engine), the browser tests and the
// page benchmark (run by Node). ESLint's recommended checks, and the layout the code is written in:
// two-space indent, double quotes, semicolons, trailing commas on multi-line lists, one-line ifs allowed.
// `npm run lint` checks; `npm run lint -- --fix` rewrites what can be rewritten.
import js from "@eslint/js";
import stylistic from "@stylistic/eslint-plugin";
import globals from "globals";

export default [
  {
    ignores: ["build*/**", "node_modules/**", "third_party/**"],
  },
  {
    files: ["desktop/ui/**/*.js", "desktop/tests/e2e/*.mjs", "bench/*.mjs", "eslint.config.mjs"],
    languageOptions: {
      ecmaVersion: "latest",
      sourceType: "module",
    },
    linterOptions: {
      reportUnusedDisableDirectives: "error",
    },
    plugins: { "@stylistic": stylistic },
    rules: {
      ...js.configs.recommended.rules,
      // Arguments that callbacks are given but do not use keep their names when a later one is used.
      "no-unused-vars": ["error", { args: "after-used", caughtErrors: "none" }],
      eqeqeq: ["error", "always", { null: "ignore" }],
      "no-var": "error",
      "prefer-const": ["error", { destructuring: "all" }],

      // A line that goes on an argument list, a list or an object either indents by two or lines up under
      // the first item: such a line's indent is not checked (the lines within it are, from its own).
      "@stylistic/indent": ["error", 2, {
        SwitchCase: 1, flatTernaryExpressions: true, offsetTernaryExpressions: true,
        ignoredNodes: [
          "CallExpression > .arguments", "NewExpression > .arguments", "ArrayExpression > .elements",
          "ObjectExpression > .properties", "ConditionalExpression > .consequent", "ConditionalExpression > .alternate",
        ],
      }],
      "@stylistic/quotes": ["error", "double", { avoidEscape: true }],
      "@stylistic/semi": ["error", "always"],
      "@stylistic/comma-dangle": ["error", "always-multiline"],
      "@stylistic/brace-style": ["error", "1tbs", { allowSingleLine: true }],
      "@stylistic/max-len": ["error", {
        code: 120, tabWidth: 2, ignoreUrls: true, ignoreStrings: true, ignoreTemplateLiterals: true,
        ignoreRegExpLiterals: true,
      }],
      "@stylistic/arrow-parens": ["error", "always"],
      "@stylistic/arrow-spacing": "error",
      "@stylistic/block-spacing": "error",
      "@stylistic/comma-spacing": "error",
      "@stylistic/comma-style": "error",
      "@stylistic/eol-last": "error",
      "@stylistic/function-call-spacing": "error",
      "@stylistic/key-spacing": "error",
      "@stylistic/keyword-spacing": "error",
      "@stylistic/no-mixed-spaces-and-tabs": "error",
      "@stylistic/no-multi-spaces": ["error", { ignoreEOLComments: true }],
      "@stylistic/no-multiple-empty-lines": ["error", { max: 1, maxEOF: 0, maxBOF: 0 }],
      "@stylistic/no-tabs": "error",
      "@stylistic/no-trailing-spaces": "error",
      "@stylistic/computed-property-spacing": ["error", "never"],
      "@stylistic/rest-spread-spacing": "error",
      "@stylistic/semi-spacing": "error",
      "@stylistic/space-before-blocks": "error",
      "@stylistic/space-before-function-paren": ["error", { anonymous: "always", named: "never", asyncArrow: "always" }],
      "@stylistic/space-in-parens": ["error", "never"],
      "@stylistic/space-infix-ops": "error",
      "@stylistic/space-unary-ops": "error",
      "@stylistic/spaced-comment": ["error", "always"],
      "@stylistic/template-curly-spacing": "error",
      "@stylistic/quote-props": ["error", "as-needed"],
      "@stylistic/new-parens": "error",
      "@stylistic/dot-location": ["error", "property"],
    },
  },
  {
    files: ["desktop/ui/**/*.js"],
    languageOptions: { globals: globals.browser },
  },
  // The tests and the benchmark run in Node and hand functions to the page (page.evaluate), which run
  // in the browser.
  {
    files: ["desktop/tests/e2e/*.mjs", "bench/*.mjs"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    files: ["eslint.config.mjs"],
    languageOptions: { globals: globals.node },
  },
];
