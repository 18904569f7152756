// The parser of the block language: recursive descent over the SQL tokens.
#include <array>

#include "platform/strings.h"
#include "scriptengine/blocks/block_ast.h"
#include "scriptengine/script/errors.h"
#include "scriptengine/script/sql_tokens.h"

namespace updater::scriptengine {
namespace {

// Parses the block text by recursive descent, one Parse method per construct, each consuming
// tokens from position_; keywords are matched through Token::Is with upper-case strings, and any
// mismatch throws ScriptError through Fail with the current line and the token found there.
class Parser {
 public:
  Parser(std::string_view text, std::vector<Token> tokens)
      : text_(text), tokens_(std::move(tokens)) {}

  // Reads the header (EXECUTE IBEBLOCK, an optional parameter list, an optional RETURNS list that
  // is skipped whole, then AS) and the DECLARE lines, and then requires the body to start with
  // BEGIN.
  Block ParseWhole() {
    Block block;
    Expect("EXECUTE");
    Expect("IBEBLOCK");
    if (Accept("(")) {
      do {
        block.params.push_back(ParseParam());
      } while (Accept(","));
      Expect(")");
    }
    if (Accept("RETURNS")) SkipParenthesised();
    Expect("AS");
    while (Peek().Is("DECLARE")) ParseDeclaration(block);
    if (!Peek().Is("BEGIN")) Fail("BEGIN expected");
    block.body = ParseStatement();
    // One semicolon after the final END is allowed and dropped; any other token after it fails
    // below.
    if (Accept(";")) {
    }
    if (!AtEnd()) Fail("nothing may follow the END of the block");
    return block;
  }

 private:
  // Peek returns this token past the last one, so lookahead like Peek(1).Is(...) or Peek(2).kind
  // needs no bounds check.
  static const Token& EndToken() {
    static const Token end{TokenKind::kSymbol, "", 0, 0};
    return end;
  }
  bool AtEnd() const { return position_ >= tokens_.size(); }
  const Token& Peek(size_t ahead = 0) const {
    return position_ + ahead < tokens_.size() ? tokens_[position_ + ahead] : EndToken();
  }
  size_t Line() const {
    if (!AtEnd()) return Peek().line;
    return tokens_.empty() ? 1 : tokens_.back().line;
  }
  [[noreturn]] void Fail(const std::string& message) const {
    std::string near = AtEnd() ? "the end of the block" : "\"" + std::string(Peek().text) + "\"";
    throw ScriptError("block line " + std::to_string(Line()) + ": " + message + " (at " + near +
                      ")");
  }
  bool Accept(std::string_view upper) {
    if (!AtEnd() && Peek().Is(upper)) {
      ++position_;
      return true;
    }
    return false;
  }
  void Expect(std::string_view upper) {
    if (!Accept(upper)) Fail(std::string(upper) + " expected");
  }
  // The leading colon is optional, so ":x" and "x" yield the same name.
  std::string ExpectName() {
    Accept(":");
    if (AtEnd() || Peek().kind != TokenKind::kWord) Fail("a name expected");
    return tokens_[position_++].Value();
  }

  // Consumes from "(" to its matching ")" by counting depth: for "(10, (2))" depth goes 1, 2, 1,
  // 0, and position_ ends just after the last ")".
  void SkipParenthesised() {
    Expect("(");
    int depth = 1;
    while (!AtEnd() && depth > 0) {
      if (Peek().Is("(")) ++depth;
      if (Peek().Is(")")) --depth;
      ++position_;
    }
    if (depth > 0) Fail(") expected");
  }

  // Type words are accepted and ignored: values carry their own types.
  void SkipType() {
    // Stops at a top-level "=", ",", ")" or ";"; parenthesised parts are skipped whole, so in
    // "NUMERIC(10, 2) = 0" the comma inside does not end the type and the loop stops at "=".
    while (!AtEnd() && !Peek().Is("=") && !Peek().Is(",") && !Peek().Is(")") && !Peek().Is(";")) {
      if (Peek().Is("(")) {
        SkipParenthesised();
      } else {
        ++position_;
      }
    }
  }

  BlockParam ParseParam() {
    BlockParam param;
    param.name = ExpectName();
    SkipType();
    if (Accept("=")) param.value = ParseLiteral();
    return param;
  }

  // A leading minus is accepted only before a number; "-'a'" and "-NULL" fail.
  Value ParseLiteral() {
    bool negative = false;
    if (Accept("-")) negative = true;
    if (AtEnd()) Fail("a value expected");
    const Token& token = tokens_[position_];
    if (token.kind == TokenKind::kString && !negative) {
      ++position_;
      return Value::Text(token.Value());
    }
    if (token.kind == TokenKind::kNumber) {
      ++position_;
      return NumberValue(negative ? "-" + std::string(token.text) : std::string(token.text));
    }
    if (token.Is("NULL") && !negative) {
      ++position_;
      return Value::Null();
    }
    Fail("a string or a number expected");
  }

  // Tries an integer with a scale first and falls back to a double only when that fails; if
  // neither parses, the number fails as out of range.
  Value NumberValue(const std::string& text) {
    int64_t integer = 0;
    int scale = 0;
    if (ParseInteger(text, integer, scale)) return Value::Integer(integer, scale);
    double real = 0;
    if (ParseDouble(text, real)) return Value::Double(real);
    Fail("the number " + text + " is out of range");
  }

  // With an initial value the declaration becomes an assignment in block.declarations, stamped
  // with the name's line; without one the name is only recorded in block.declared.
  void ParseDeclaration(Block& block) {
    Expect("DECLARE");
    Accept("VARIABLE");
    // Taken before ExpectName, so it is the line of the variable name.
    const size_t line = Line();
    const std::string name = ExpectName();
    SkipType();
    if (Accept("=") || Accept("DEFAULT")) {
      auto assign = std::make_unique<Stmt>();
      assign->kind = Stmt::Kind::kAssign;
      assign->line = line;
      assign->name = name;
      assign->expr = ParseExpr();
      block.declarations.push_back(std::move(assign));
    } else {
      block.declared.push_back(name);
    }
    Expect(";");
  }

  std::vector<std::string> ParseInto() {
    std::vector<std::string> names;
    do {
      names.push_back(ExpectName());
    } while (Accept(","));
    return names;
  }

  // The SQL from the current token up to INTO at the top level.
  BlockSql ParseSqlUntilInto() {
    // Copies the original text between token offsets instead of rejoining tokens, so spacing and
    // quoting survive; each ":name" becomes "?" and name is recorded in order. For "SELECT a FROM
    // t WHERE id = :x INTO :v" the result is "SELECT a FROM t WHERE id = ?" with variables {x}.
    // Depth keeps an INTO inside parentheses from ending the scan.
    if (AtEnd()) Fail("a SELECT expected");
    const size_t start = Peek().offset;
    int depth = 0;
    BlockSql sql;
    size_t copied = start;
    while (!AtEnd()) {
      const Token& token = Peek();
      if (depth == 0 && token.Is("INTO")) break;
      if (token.Is("(")) ++depth;
      if (token.Is(")")) --depth;
      // The name must start right after the colon, so ": x" is not treated as a parameter and is
      // copied as written.
      if (token.Is(":") && Peek(1).kind == TokenKind::kWord && Peek(1).offset == token.offset + 1) {
        sql.sql.append(text_.substr(copied, token.offset - copied));
        sql.sql += '?';
        sql.variables.push_back(Peek(1).Value());
        copied = Peek(1).offset + Peek(1).text.size();
        position_ += 2;
        continue;
      }
      ++position_;
    }
    if (AtEnd()) Fail("INTO expected after the SELECT");
    sql.sql.append(text_.substr(copied, Peek().offset - copied));
    // Trims the whitespace that preceded INTO.
    sql.sql = platform::Trim(sql.sql);
    return sql;
  }

  std::unique_ptr<Stmt> ParseStatement() {
    auto stmt = std::make_unique<Stmt>();
    // Each statement keeps the line of its first token.
    stmt->line = Line();
    if (Accept("BEGIN")) {
      stmt->kind = Stmt::Kind::kCompound;
      while (!Peek().Is("END")) {
        if (AtEnd()) Fail("END expected");
        stmt->body.push_back(ParseStatement());
      }
      Expect("END");
      return stmt;
    }
    if (Accept("IF")) {
      stmt->kind = Stmt::Kind::kIf;
      stmt->expr = ParseExpr();
      Expect("THEN");
      stmt->body.push_back(ParseStatement());
      // The THEN branch is body[0]; an ELSE branch, when present, is body[1].
      if (Accept("ELSE")) stmt->body.push_back(ParseStatement());
      return stmt;
    }
    if (Accept("WHILE")) {
      stmt->kind = Stmt::Kind::kWhile;
      stmt->expr = ParseExpr();
      Expect("DO");
      stmt->body.push_back(ParseStatement());
      return stmt;
    }
    if (Accept("FOR")) {
      // FOR EXECUTE STATEMENT takes an expression whose value is the SQL; a plain FOR takes the
      // SELECT text up to INTO.
      if (Peek().Is("EXECUTE") && Peek(1).Is("STATEMENT")) {
        position_ += 2;
        stmt->kind = Stmt::Kind::kForExecute;
        stmt->expr = ParseExpr();
      } else {
        stmt->kind = Stmt::Kind::kForSelect;
        stmt->sql = ParseSqlUntilInto();
      }
      Expect("INTO");
      stmt->into = ParseInto();
      Expect("DO");
      stmt->body.push_back(ParseStatement());
      return stmt;
    }
    if (Peek().Is("EXECUTE") && Peek(1).Is("STATEMENT")) {
      position_ += 2;
      stmt->kind = Stmt::Kind::kExecuteStatement;
      stmt->expr = ParseExpr();
      // INTO is optional here, unlike in the FOR forms.
      if (Accept("INTO")) stmt->into = ParseInto();
      Expect(";");
      return stmt;
    }
    if (Accept("EXIT")) {
      stmt->kind = Stmt::Kind::kExit;
      Expect(";");
      return stmt;
    }
    // BREAK and LEAVE produce the same statement kind.
    if (Accept("BREAK") || Accept("LEAVE")) {
      stmt->kind = Stmt::Kind::kBreak;
      Expect(";");
      return stmt;
    }
    // An assignment or a call.
    const bool colon = Peek().Is(":");
    // Lookahead for an optional colon, a word and "=" tells an assignment apart; this check runs
    // before the call check, so "x = f(1);" is an assignment.
    if (Peek(colon ? 1 : 0).kind == TokenKind::kWord && Peek(colon ? 2 : 1).Is("=")) {
      stmt->kind = Stmt::Kind::kAssign;
      stmt->name = ExpectName();
      Expect("=");
      stmt->expr = ParseExpr();
      Expect(";");
      return stmt;
    }
    if (Peek().kind == TokenKind::kWord && Peek(1).Is("(")) {
      stmt->kind = Stmt::Kind::kCall;
      // Parsed through ParsePrimary, so a call statement takes its arguments exactly as a call
      // inside an expression does.
      stmt->expr = ParsePrimary();
      Expect(";");
      return stmt;
    }
    Fail("a statement expected");
  }

  std::unique_ptr<Expr> Make(Expr::Kind kind, std::string name) {
    auto expr = std::make_unique<Expr>();
    expr->kind = kind;
    expr->name = std::move(name);
    // The line of the token at the current position when the node is made.
    expr->line = Line();
    return expr;
  }

  // Its operands are parsed before this body runs, so the node gets the line of the token after
  // the right operand.
  std::unique_ptr<Expr> Binary(std::string op, std::unique_ptr<Expr> left,
                               std::unique_ptr<Expr> right) {
    auto expr = Make(Expr::Kind::kBinary, std::move(op));
    expr->args.push_back(std::move(left));
    expr->args.push_back(std::move(right));
    return expr;
  }

  // Precedence from lowest: OR, AND, NOT, comparison, additive (+, -, ||), multiplicative, unary,
  // primary; each loop is left-associative, so "a - b - c" parses as (a - b) - c.
  std::unique_ptr<Expr> ParseExpr() {
    auto left = ParseAnd();
    while (Accept("OR")) left = Binary("OR", std::move(left), ParseAnd());
    return left;
  }

  std::unique_ptr<Expr> ParseAnd() {
    auto left = ParseNot();
    while (Accept("AND")) left = Binary("AND", std::move(left), ParseNot());
    return left;
  }

  std::unique_ptr<Expr> ParseNot() {
    if (Accept("NOT")) {
      auto expr = Make(Expr::Kind::kUnary, "NOT");
      expr->args.push_back(ParseNot());
      return expr;
    }
    return ParseComparison();
  }

  // At most one comparison per level: "a < b < c" stops after "a < b". "!=" and "^=" are stored as
  // "<>".
  std::unique_ptr<Expr> ParseComparison() {
    auto left = ParseAdditive();
    static constexpr std::array<std::string_view, 8> kOperators = {
        "=", "<>", "!=", "^=", "<", ">", "<=", ">="};
    for (std::string_view op : kOperators) {
      if (Accept(op)) {
        const std::string name = op == "!=" || op == "^=" ? "<>" : std::string(op);
        return Binary(name, std::move(left), ParseAdditive());
      }
    }
    if (Accept("IS")) {
      // IS NULL and IS NOT NULL share one node kind; negated marks the NOT form.
      auto expr = Make(Expr::Kind::kIsNull, "IS");
      expr->negated = Accept("NOT");
      Expect("NULL");
      expr->args.push_back(std::move(left));
      return expr;
    }
    return left;
  }

  std::unique_ptr<Expr> ParseAdditive() {
    auto left = ParseMultiplicative();
    for (;;) {
      if (Accept("+")) {
        left = Binary("+", std::move(left), ParseMultiplicative());
      } else if (Accept("-")) {
        left = Binary("-", std::move(left), ParseMultiplicative());
      } else if (Accept("||")) {
        left = Binary("||", std::move(left), ParseMultiplicative());
      } else {
        return left;
      }
    }
  }

  std::unique_ptr<Expr> ParseMultiplicative() {
    auto left = ParseUnary();
    for (;;) {
      if (Accept("*")) {
        left = Binary("*", std::move(left), ParseUnary());
      } else if (Accept("/")) {
        left = Binary("/", std::move(left), ParseUnary());
      } else {
        return left;
      }
    }
  }

  std::unique_ptr<Expr> ParseUnary() {
    // The minus is taken here before ParsePrimary, so "-5" in an expression becomes a unary minus
    // over the literal 5 rather than a negative literal; a unary plus is dropped.
    if (Accept("-")) {
      auto expr = Make(Expr::Kind::kUnary, "-");
      expr->args.push_back(ParseUnary());
      return expr;
    }
    Accept("+");
    return ParsePrimary();
  }

  std::unique_ptr<Expr> ParsePrimary() {
    if (AtEnd()) Fail("a value expected");
    const Token& token = Peek();
    // Parentheses add no node: the inner expression is returned itself.
    if (Accept("(")) {
      auto inner = ParseExpr();
      Expect(")");
      return inner;
    }
    if (token.kind == TokenKind::kString || token.kind == TokenKind::kNumber) {
      auto expr = Make(Expr::Kind::kLiteral, "");
      expr->literal = ParseLiteral();
      return expr;
    }
    if (Accept("NULL")) return Make(Expr::Kind::kLiteral, "");
    if (token.Is("TRUE") || token.Is("FALSE")) {
      auto expr = Make(Expr::Kind::kLiteral, "");
      expr->literal = Value::Boolean(token.Is("TRUE"));
      ++position_;
      return expr;
    }
    if (token.Is(":")) return Make(Expr::Kind::kVariable, ExpectName());
    if (token.kind == TokenKind::kWord) {
      const std::string name = token.Value();
      ++position_;
      // A word without "(" reads as a variable, so variables need no colon in expressions.
      if (!Accept("(")) return Make(Expr::Kind::kVariable, name);
      auto call = Make(Expr::Kind::kCall, name);
      if (!Accept(")")) {
        do {
          call->args.push_back(ParseExpr());
        } while (Accept(","));
        Expect(")");
      }
      return call;
    }
    Fail("a value expected");
  }

  std::string_view text_;
  std::vector<Token> tokens_;
  size_t position_ = 0;
};

}  // namespace

// A tokenizer error becomes a ScriptError prefixed "block: "; the parser keeps a view of text to
// cut SQL by offsets, which text outlives here.
Block ParseBlock(std::string_view text) {
  TokenizeResult scanned = Tokenize(text);
  if (!scanned.error.empty()) throw ScriptError("block: " + scanned.error);
  Parser parser(text, std::move(scanned.tokens));
  return parser.ParseWhole();
}

}  // namespace updater::scriptengine
